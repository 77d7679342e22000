// A program of the test's own, made with GL directly (not through the library's wrappers).
#ifndef GANTRY_TESTS_SUPPORT_TESTPROGRAM_H
#define GANTRY_TESTS_SUPPORT_TESTPROGRAM_H

#include <utility>

#include "Common/OpenGLHelpers/GLFunctions.h"

// A linked program of the given stages (by default one doing nothing, so that glUseProgram
// accepts it); 0 when it does not link.
inline GLuint MakeProgram(const char* vs = "void main() { gl_Position = ftransform(); }",
                          const char* fs = "void main() { gl_FragColor = vec4(1.0); }") {
    GLhandleARB program = gl.CreateProgramObjectARB();
    for (auto [type, text] :
         {std::pair{GLenum(GL_VERTEX_SHADER_ARB), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER_ARB), fs}}) {
        GLhandleARB shader = gl.CreateShaderObjectARB(type);
        gl.ShaderSourceARB(shader, 1, &text, nullptr);
        gl.CompileShaderARB(shader);
        gl.AttachObjectARB(program, shader);
        gl.DeleteObjectARB(shader);
    }
    gl.LinkProgramARB(program);
    GLint linked = 0;
    gl.GetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    return linked ? program : 0;
}

#endif
