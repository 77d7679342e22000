// The sample host's default chain (blur, grade, card) written against raw GL, the
// baselines of the end-to-end benchmark, with the same shader texts, parameters and
// geometry as the effects. Two ways of holding the GL objects:
//   PerFrame: as an effect without a resource manager writes it: every texture,
//             framebuffer, render buffer and program is created for the frame and
//             deleted at its end;
//   Kept:     the hand-written optimum: everything is created in the first frame and
//             kept (uniform locations too); later frames upload, draw and read back.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <Gantry/GLMesh.h>

class RawGLChain {
public:
    enum class Objects { PerFrame, Kept };

    explicit RawGLChain(Objects objects = Objects::PerFrame) : eObjects(objects) {}
    // Deletes the kept objects; their context must be current.
    ~RawGLChain();
    RawGLChain(const RawGLChain&) = delete;
    RawGLChain& operator=(const RawGLChain&) = delete;

    // Reads the plain GLSL texts of the effects from that folder.
    bool Load(const std::string& shaderFolder, std::string& error);
    // One frame on BGRA8 pixels (rows from the top), read back into out. Needs a current
    // GL context.
    bool RenderFrame(const uint8_t* pixels, int width, int height, double phase, std::vector<uint8_t>& out);

private:
    struct Target {
        GLuint texture = 0;
        GLuint framebuffer = 0;
    };
    // A program and the locations looked up in it so far.
    struct Program {
        GLuint id = 0;
        std::vector<std::pair<std::string, GLint>> locations;
        GLint Uniform(const char* name);
    };
    // Everything one frame draws with.
    struct FrameObjects {
        int width = 0, height = 0;
        GLuint input = 0;
        Target across, down, graded, card;
        GLuint multisampled = 0;
        GLuint renderBuffers[2] = {};
        Program blur, grade, cardProgram;
        GLMesh mesh;
    };

    bool Build(FrameObjects& f, const uint8_t* pixels, int width, int height);
    void Destroy(FrameObjects& f);
    GLuint BuildProgram(const std::string& vertex, const std::string& fragment);
    GLuint MakeTexture(int width, int height, const void* pixels);
    Target MakeTarget(int width, int height);
    void DrawQuad();
    void Blur(FrameObjects& f, double phase);
    void Grade(FrameObjects& f, double phase);
    void Card(FrameObjects& f, double phase);

    Objects eObjects;
    FrameObjects kept;
    std::string quadVert, blurFrag, gradeFrag, cardVert, cardFrag;
};
