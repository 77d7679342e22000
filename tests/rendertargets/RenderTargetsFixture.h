#pragma once
// Fixture of the render-target, read-back and external-context tests: a host context
// current on the test's thread, a manager of the test's own (the process-wide one stays
// untouched), the GL interposer in place and the machine's video memory pinned to
// "unknown", so the cache budget is the fixed default and no eviction surprises a test.

#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Displays.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "GLInterposer.h"
#include "GLQueries.h"
#include "HostContextFixture.h"
#include "LogCapture.h"
#include "MissingFeatures.h"

// The manager with the pools and members these tests look at.
class RenderTargetsManager : public ResourceManagerGL {
public:
    using ResourceManagerGL::SetTextureForRead;
    using ResourceManagerGL::vExternalContexts;
    using ResourceManagerGL::vFBOs;
    using ResourceManagerGL::vRenderBuffers;
    using ResourceManagerGL::vTextures;

    // The pool record's reference count of an object, -1 when no record holds it.
    template <class Record, class Object>
    static int RefOf(const std::vector<Record>& pool, const Object* object) {
        for (const Record& record : pool)
            if (record.pObject == object) return record.nRef;
        return -1;
    }
    int RefOf(const GLFrameBufferObject* fbo) const { return RefOf(vFBOs, fbo); }
    int RefOf(const GLRenderBufferImage* renderBuffer) const { return RefOf(vRenderBuffers, renderBuffer); }
};

namespace rendertargets_test {

// Hexadecimal text of a pointer's whole value, as the log must show it.
inline std::string Hex(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

inline unsigned int NameOf(const TextureParams& texture) {
    return texture.pTexture ? texture.pTexture->getTextureID() : 0;
}

// What GL has attached at one attachment point of the framebuffer bound on `target`.
inline GLint AttachmentParameter(GLenum target, GLenum attachment, GLenum pname) {
    GLint value = 0;
    gl.GetFramebufferAttachmentParameterivEXT(target, attachment, pname, &value);
    return value;
}

inline GLint AttachedObjectType(GLenum target, GLenum attachment) {
    return AttachmentParameter(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT);
}

inline GLint AttachedObjectName(GLenum target, GLenum attachment) {
    return AttachmentParameter(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT);
}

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

class RenderTargetsTest : public HostContextFixture {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        GantryTestSetDisplays(nullptr, 0);
        interposer = std::make_unique<GLInterposer>();
        manager = std::make_unique<RenderTargetsManager>();
    }

    void TearDown() override {
        manager.reset();
        GantryTestSetDisplays(nullptr, -1);
        capturedLog.reset();
        g_bTurnOnDynamicLog = false;
        interposer.reset();
        HostContextFixture::TearDown();
    }

    // The manager's context shared with the host's, current afterwards.
    GLContextHolder* Shared() {
        auto* context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{HostCGL()}));
        if (context) context->MakeCurrent();
        return context;
    }

    TextureParams Texture(GLContextHolder* context, int width, int height, PixelFormat format = PF_BGRA8) {
        return manager->CreateTexture(context, "", width, height, format, nullptr, 0, false, false, nullptr);
    }

    // A target with more samples than the context offers is refused before anything
    // changes: the framebuffer bound for drawing stays, no render buffer is made.
    void ExpectSamplesRefused(GLContextHolder* context, const TextureParams& target, int samples) {
        GLFrameBufferObject* draw = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
        const size_t framebuffers = manager->vFBOs.size(), renderBuffers = manager->vRenderBuffers.size();
        EXPECT_FALSE(manager->SetRenderTarget(context, &target, static_cast<unsigned long>(samples), true, false));
        EXPECT_EQ(draw, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
        EXPECT_EQ(framebuffers, manager->vFBOs.size());
        EXPECT_EQ(renderBuffers, manager->vRenderBuffers.size());
    }

    // The texture's whole contents as BGRA bytes, bottom row first.
    std::vector<uint32_t> Read(GLContextHolder* context, const TextureParams& texture) {
        std::vector<uint32_t> pixels(static_cast<size_t>(texture.nWidth) * texture.nHeight, 0);
        EXPECT_TRUE(
            manager->DumpTexture(context, texture, texture.nWidth, texture.nHeight, 0, pixels.data()));
        return pixels;
    }

    // Turns dynamic logging on and collects every record; the home folder points into a
    // temporary folder so that no log file lands elsewhere.
    void CaptureLog() { capturedLog = std::make_unique<CapturedLog>("rendertargets"); }
    std::string LogText() const { return capturedLog ? capturedLog->All() : std::string(); }

    std::unique_ptr<GLInterposer> interposer;
    std::unique_ptr<RenderTargetsManager> manager;

private:
    std::unique_ptr<CapturedLog> capturedLog;
};
