#pragma once
// Fixture of the shader and mesh tests: a host context current on the test's thread, a
// holder initialised on it, and the GL interposer in place (forwarding to Mesa unless a
// test asks otherwise). Log records can be captured with dynamic logging switched on.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/OpenGLHelpers/GLShader.h"
#include "HolderFixture.h"

class ShaderTest : public InitialisedHolderFixture {
protected:
    bool Build(GLShader& shader, const char* vertex, const char* fragment, const char* geometry = nullptr) {
        return shader.Init(&holder, vertex, std::strlen(vertex), fragment, std::strlen(fragment), geometry,
                           geometry ? std::strlen(geometry) : 0);
    }

    // Calls of every glUniform* entry together.
    uint64_t UniformCalls() const {
        uint64_t n = 0;
        for (const char* name : {"glUniform1iARB", "glUniform2iARB", "glUniform3iARB", "glUniform4iARB",
                                 "glUniform1fARB", "glUniform2fARB", "glUniform3fARB", "glUniform4fARB",
                                 "glUniformMatrix2fvARB", "glUniformMatrix3fvARB", "glUniformMatrix4fvARB"})
            n += interposer->Calls(name);
        return n;
    }
};

// A plain pass-through vertex stage and a constant fragment stage.
inline const char* PassVertex() {
    return "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_FrontColor = gl_Color;"
           " gl_Position = gl_Vertex; }\n";
}
inline const char* RedFragment() {
    return "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
}

// A small RGBA8 framebuffer (a render buffer, so that no texture binding goes behind the
// holder's back), bound and cleared to transparent black while the object lives.
class TestTarget {
public:
    TestTarget(int w, int h) : width(w), height(h) {
        gl.GenRenderbuffersEXT(1, &colour);
        gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
        gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
        gl.GenFramebuffersEXT(1, &fbo);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
        gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                      colour);
        complete = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        gl.Viewport(0, 0, w, h);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    ~TestTarget() {
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        gl.DeleteFramebuffersEXT(1, &fbo);
        gl.DeleteRenderbuffersEXT(1, &colour);
    }
    TestTarget(const TestTarget&) = delete;
    TestTarget& operator=(const TestTarget&) = delete;

    // RGBA bytes of pixel (x, y), y counted from the bottom.
    std::vector<unsigned char> Pixel(int x, int y) const {
        std::vector<unsigned char> rgba(4, 0);
        gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    int width, height;
    bool complete = false;

private:
    GLuint colour = 0, fbo = 0;
};

using RGBA8 = std::vector<unsigned char>;
