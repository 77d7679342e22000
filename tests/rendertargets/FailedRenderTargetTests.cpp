// Multisampled render targets that GL cannot serve as asked: framebuffers that cannot be
// made (the call fails and gives back every render buffer it took) and float targets
// (their range survives the resolve, or the samples are refused).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RenderTargetsFixture.h"

using namespace rendertargets_test;

namespace {

class FailedRenderTargetTest : public RenderTargetsTest {
protected:
    void SetUp() override {
        RenderTargetsTest::SetUp();
        context = Shared();
        ASSERT_NE(nullptr, context);
        if (!context->bEXT_framebuffer_multisample || !context->bEXT_framebuffer_blit)
            GTEST_SKIP() << "multisampled framebuffers";
        if (!HasSamples(4)) {
            ExpectSamplesRefused(context, Texture(context, 8, 8), 4);
            GANTRY_SKIP_WITHOUT_SAMPLES(4);
        }
    }

    // Render buffers handed out but attached to no framebuffer the context has bound:
    // nobody can ever hand them back.
    int LostRenderBuffers() const {
        int lost = 0;
        for (const RenderBufferData& record : manager->vRenderBuffers) {
            if (record.nRef == 0) continue;
            bool attached = false;
            for (GLenum binding : std::initializer_list<GLenum>{GL_DRAW_FRAMEBUFFER_EXT, GL_READ_FRAMEBUFFER_EXT}) {
                GLFrameBufferObject* fbo = context->GetFramebuffer(binding);
                for (GLenum attachment : std::initializer_list<GLenum>{GL_COLOR_ATTACHMENT0_EXT, GL_DEPTH_ATTACHMENT_EXT})
                    if (fbo && fbo->GetAttachedRenderBuffer(attachment) == record.pObject) attached = true;
            }
            if (!attached) ++lost;
        }
        return lost;
    }

    GLContextHolder* context = nullptr;
};

// Guards against a render target reported set when its framebuffer could not be made
// (the retry failed too), and against the render buffers it took staying in use for good.
TEST_F(FailedRenderTargetTest, TargetWithoutAFramebufferFailsAndKeepsNothing) {
    TextureParams target = Texture(context, 64, 64);
    for (int call = 0; call < 2; ++call) {
        interposer->FailNext("glGenFramebuffersEXT", 2);
        EXPECT_FALSE(manager->SetRenderTarget(context, &target, 4, true, false));
        EXPECT_EQ(nullptr, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
        EXPECT_EQ(0, LostRenderBuffers());
    }
    for (const FBOData& record : manager->vFBOs)
        EXPECT_NE(0u, record.pObject->GetID());

    // The manager's last hand-back leaves no render buffer behind.
    manager->Free();
    EXPECT_TRUE(manager->vRenderBuffers.empty());
    EXPECT_TRUE(manager->SetRenderTarget(context, &target, 4, true, false));
}

// Guards against a resolve reported done when its read framebuffer could not be made,
// losing the multisampled colour and depth render buffers, and against the next resolve
// and read-back then reading the wrong image.
TEST_F(FailedRenderTargetTest, ResolveWithoutAReadFramebufferFailsAndLosesNothing) {
    TextureParams target = Texture(context, 32, 32);
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, true, false));
    gl.Viewport(0, 0, 32, 32);
    ClearColor(0.0f, 1.0f, 0.0f, 1.0f);

    interposer->FailNext("glGenFramebuffersEXT", 2);
    EXPECT_FALSE(manager->DumpMultisampledRT(context, &target));
    EXPECT_EQ(0, LostRenderBuffers());
    GLFrameBufferObject* draw = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, draw);
    EXPECT_NE(nullptr, draw->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT));

    ASSERT_TRUE(manager->DumpMultisampledRT(context, &target));
    EXPECT_EQ(0, LostRenderBuffers());
    const std::vector<uint32_t> pixels = Read(context, target);
    EXPECT_EQ(std::vector<uint32_t>(pixels.size(), 0xFF00FF00u), pixels);
}

// Guards against a multisampled float target losing its range in an 8-bit render buffer
// (a target cleared to 2.0 read back 1.0 after the resolve), and against samples on a
// context without float render buffers being accepted.
TEST_F(FailedRenderTargetTest, MultisampledFloatTargetsKeepTheirRange) {
    TextureParams target = Texture(context, 8, 8, PF_BGRA32F);
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, false, false));
    GLFrameBufferObject* draw = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, draw);
    GLRenderBufferImage* color = draw->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT);
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(GLenum(GL_RGBA32F_ARB), color->InternalFormat());
    gl.Viewport(0, 0, 8, 8);
    ClearColor(2.0f, -0.5f, 0.25f, 3.0f);
    ASSERT_TRUE(manager->DumpMultisampledRT(context, &target));
    std::vector<float> pixels(8 * 8 * 4, 0.0f);
    ASSERT_TRUE(manager->DumpTexture(context, target, 8, 8, 0, pixels.data()));
    const float bgra[4] = {0.25f, -0.5f, 2.0f, 3.0f};
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(bgra[i % 4], pixels[i]) << i;

    manager->SetRenderTarget(context, nullptr, 0, false, false);
    CaptureLog();
    interposer->HideExtension("GL_ARB_texture_float");
    TextureParams half = Texture(context, 8, 8, PF_BGRA16);
    EXPECT_FALSE(manager->SetRenderTarget(context, &half, 4, false, false));
    EXPECT_NE(std::string::npos, LogText().find("Multisampled float render buffers are not supported"));
    EXPECT_EQ(0, LostRenderBuffers());
    TextureParams bytes = Texture(context, 8, 8, PF_BGRA8);
    EXPECT_TRUE(manager->SetRenderTarget(context, &bytes, 4, false, false)) << "8-bit targets need no float";
}

} // namespace
