#pragma once
// Fixture of the render-target, read-back and external-context tests: the manager fixture of
// tests/support, and what these suites read from framebuffers and draw into them.

#include "ManagerFixture.h"
#include "MissingFeatures.h"

namespace rendertargets_test {

// One axis-aligned rectangle in normalised device coordinates at depth z, in one colour,
// drawn with the fixed pipeline (no program bound).
inline void DrawRectangle(float x0, float y0, float x1, float y1, float z, float r, float g, float b) {
    gl.Color4f(r, g, b, 1.0f);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(x0, y0, z);
    gl.Vertex3f(x1, y0, z);
    gl.Vertex3f(x1, y1, z);
    gl.Vertex3f(x0, y1, z);
    gl.End();
}

inline void ClearColor(float r, float g, float b, float a) {
    gl.ClearColor(r, g, b, a);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

// Replaces the texture's contents with its width x height texels in the given GL
// format and type, bottom row first.
inline void Fill(GLContextHolder* context, const TextureParams& texture, GLenum format, GLenum type,
                 const void* texels) {
    GLTexture* object = static_cast<GLTexture*>(texture.pTexture);
    context->SetActiveTextureStage(object->Bind());
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.nWidth, texture.nHeight, format, type, texels);
}

} // namespace rendertargets_test

class RenderTargetsTest : public ManagerTest {
protected:
    // A target with more samples than the context offers is refused before anything
    // changes: the framebuffer bound for drawing stays, no render buffer is made.
    void ExpectSamplesRefused(GLContextHolder* context, const TextureParams& target, int samples) {
        GLFrameBufferObject* draw = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
        const size_t framebuffers = manager->vFBOs.size(), renderBuffers = manager->vRenderBuffers.size();
        EXPECT_FALSE(
            manager->SetRenderTarget(context, &target, static_cast<unsigned long>(samples), true, false));
        EXPECT_EQ(draw, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
        EXPECT_EQ(framebuffers, manager->vFBOs.size());
        EXPECT_EQ(renderBuffers, manager->vRenderBuffers.size());
    }
};
