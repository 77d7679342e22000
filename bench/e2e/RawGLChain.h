// The sample host's default chain (blur, grade, card) written against raw GL the way an
// effect without a resource manager writes it: every texture, framebuffer, render buffer
// and program is created for the frame and deleted at its end. The baseline of the
// end-to-end benchmark; the same shader texts, parameters and geometry as the effects.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

class RawGLChain {
public:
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

    GLuint BuildProgram(const std::string& vertex, const std::string& fragment);
    GLuint MakeTexture(int width, int height, const void* pixels);
    Target MakeTarget(int width, int height);
    void DrawQuad();
    void Blur(GLuint source, const Target& across, const Target& down, int width, int height, double phase);
    void Grade(GLuint source, const Target& target, int width, int height, double phase);
    void Card(GLuint source, const Target& target, int width, int height, double phase);

    std::string quadVert, blurFrag, gradeFrag, cardVert, cardFrag;
};
