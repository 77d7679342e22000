// A host's GL state, read from GL itself, and a host that has made itself at home in its
// context: what the library must find cleared inside its brackets and give back unchanged.
#ifndef GANTRY_TESTS_SUPPORT_HOSTSTATE_H
#define GANTRY_TESTS_SUPPORT_HOSTSTATE_H

#include <array>
#include <string>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

using Matrix = std::array<GLfloat, 16>;
inline const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct HostState {
    GLint drawFramebuffer, readFramebuffer, program;
    GLint arrayBuffer, elementBuffer, packBuffer, unpackBuffer;
    GLint activeTexture, matrixMode;
    GLboolean depthTest;
    GLint renderbuffer;
    // Client pixel-store state and the write state the attribute stack holds.
    std::array<GLint, 4> pixelStore; // unpack row length and alignment, pack row length and alignment
    GLboolean scissorTest, depthMask;
    std::array<GLboolean, 4> colorMask;
    std::array<GLint, 4> viewport;
    std::array<GLfloat, 4> clearColor;
    Matrix modelview, projection;
    std::array<GLint, GLContextHolder::kMaxTextureStages> textures;
    // Identity on units beyond the texture coordinates, which have no texture matrix.
    std::array<Matrix, GLContextHolder::kMaxTextureStages> textureMatrices;

    // Reads the current context's state; the active unit is left as it was.
    static HostState Read();
    // The names of the fields that differ, empty when none does.
    std::string Differences(const HostState& other) const;
};

// A host in the middle of its own work: a draw framebuffer with a colour texture (and a
// separate read framebuffer, or the same one on both targets), a program, all four buffer
// targets, textures with texture matrices on several units, its own modelview, projection,
// viewport and clear colour, depth testing, a render buffer, row lengths and alignments, a
// scissor box and write masks that let almost nothing through; unit 2 active, projection
// as the matrix mode. The objects stay with the context. The draw framebuffer's name.
GLuint SetUpHostState(bool separateFramebuffers = true);

#endif
