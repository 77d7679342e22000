#include "Common/Logging/DynamicLog.h"

#include "Common/OpenGLHelpers/GLFunctions.h"

#include <GL/glu.h>

#include <cstdio>

void ShowGLErrors() {
    if (!gl.GetError) return;
    const GLenum error = gl.GetError();
    if (error == GL_NO_ERROR) return;
    // The utility library has no text for codes it does not know; print the code then.
    const GLubyte* text = gluErrorString(error);
    if (text)
        printf("OpenGL Error: %s\n", reinterpret_cast<const char*>(text));
    else
        printf("OpenGL Error: unknown error 0x%04X\n", static_cast<unsigned>(error));
}
