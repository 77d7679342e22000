// Shared pieces of the context-layer tests: wrappers that carry GL names made by the test
// and GL's integer answers. The holder fixture and the log capture come from tests/support.
#ifndef GANTRY_TESTS_CONTEXT_CONTEXTTESTSUPPORT_H
#define GANTRY_TESTS_CONTEXT_CONTEXTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "HolderFixture.h"
#include "LogCapture.h"

namespace context_test {

// Wrappers that name GL objects the test made itself, so that the holder's shadow is
// tested on its own, independent of how the wrappers create their objects.
template <typename Wrapper> class Named : public Wrapper {
public:
    explicit Named(unsigned int name) { this->nID = name; }
    // A new GL name for the same wrapper, as a wrapper initialised again takes one.
    void Rename(unsigned int name) { this->nID = name; }
    ~Named() override { this->nID = 0; }
};
using NamedBuffer = Named<GLBuffer>;
using NamedShader = Named<GLShader>;
using NamedFramebuffer = Named<GLFrameBufferObject>;
using NamedQuery = Named<GLQueryObject>;

// A linked program doing nothing, so that glUseProgram accepts it; 0 when it does not link.
inline GLuint MakeProgram() {
    const char* vs = "void main() { gl_Position = ftransform(); }";
    const char* fs = "void main() { gl_FragColor = vec4(1.0); }";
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

// GL's answer for pname; 0 where GL writes nothing.
inline GLint GLInteger(GLenum pname) {
    GLint value = 0;
    gl.GetIntegerv(pname, &value);
    return value;
}

} // namespace context_test

#endif
