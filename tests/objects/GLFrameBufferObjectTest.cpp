// Framebuffer and render buffer wrappers: creation, attachment records and binds,
// sample counts, compatibility, completeness and release.

#include <vector>

#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "MissingFeatures.h"
#include "ObjectsFixture.h"

namespace {

using GLFrameBufferObjectTest = ObjectsTest;

// Guards the 64-bit render buffer size: the sizes of the cache accounting, and a
// 16384 x 16384 four-sample RGBA buffer (4 GiB) that overflows a signed 32-bit product.
TEST_F(GLFrameBufferObjectTest, RenderBufferMemorySize) {
    struct Case {
        unsigned int internalFormat;
        int width, height, samples;
        bool realStorage;
        int kib;
    };
    const Case cases[] = {
        {GL_RGBA, 1000, 1000, 4, true, 15625},
        {GL_RGBA, 1000, 1000, 0, true, 3906},
        {GL_DEPTH_COMPONENT, 1000, 1000, 0, true, 2929},
        {GL_RGBA8, 1000, 1000, 0, true, 976}, // any other format counts one byte
        {GL_RGBA, 16384, 16384, 4, false, 4194304},
    };
    // A driver without multisampling refuses the real multisampled row; its size is
    // still reported from the description.
    bool refused = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " samples " << c.samples);
        if (!c.realStorage) {
            interposer->Record("glRenderbufferStorageEXT", /*swallow=*/true);
            interposer->Record("glRenderbufferStorageMultisampleEXT", /*swallow=*/true);
        }
        const bool refuse = c.realStorage && !HasSamples(c.samples);
        GLRenderBufferImage renderBuffer;
        ASSERT_EQ(renderBuffer.Init(&holder, c.internalFormat, c.width, c.height, c.samples), !refuse);
        EXPECT_EQ(renderBuffer.GetUsingMemorySize(), c.kib);
        renderBuffer.Free();
        refused = refused || refuse;
    }
    if (refused) GANTRY_SKIP_WITHOUT_SAMPLES(4);
}

// Guards the allocation check of render buffers, single and multisampled.
TEST_F(GLFrameBufferObjectTest, RenderBufferInitReportsFailedAllocation) {
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        interposer->FailNext(samples ? "glRenderbufferStorageMultisampleEXT" : "glRenderbufferStorageEXT");
        GLRenderBufferImage renderBuffer;
        EXPECT_FALSE(renderBuffer.Init(&holder, GL_RGBA, 256, 256, samples));
        renderBuffer.Free();
    }
}

// Guards Init against disturbing the caller's bindings: the texture on the active unit
// and the framebuffer bindings are as before, in the shadow and in GL, and the new
// object is a real, empty framebuffer.
TEST_F(GLFrameBufferObjectTest, InitLeavesTextureAndFramebufferBindingsAsFound) {
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 8, 8));
    holder.SetActiveTextureStage(texture.Bind());
    GLFrameBufferObject bound;
    ASSERT_TRUE(bound.Init(&holder, 8, 8, false));
    ASSERT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &bound));

    GLFrameBufferObject created;
    ASSERT_TRUE(created.Init(&holder, 640, 480, true));

    EXPECT_EQ(holder.GetActiveTextureId(-1), texture.GetID());
    EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.GetID()));
    EXPECT_EQ(holder.GetFramebuffer(GL_READ_FRAMEBUFFER_EXT), &bound);
    EXPECT_EQ(holder.GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT), &bound);
    EXPECT_EQ(GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(bound.GetID()));
    EXPECT_EQ(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(bound.GetID()));

    EXPECT_TRUE(gl.IsFramebufferEXT(created.GetID()));
    EXPECT_TRUE(created.isFloat());
    EXPECT_EQ(created.Width(), 640);
    EXPECT_EQ(created.Height(), 480);
    EXPECT_EQ(created.GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT), 0u);
    EXPECT_EQ(created.GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT), 0u);
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards both ways of attaching: an unbound framebuffer is bound for the attachment and
// the previous binding put back (on the draw target with separate read and draw
// bindings, on the generic target without); a bound one is attached directly; an
// attachment that is already recorded makes no GL call.
// Guards the host's framebuffer against an Init whose binds cannot happen: on a holder
// that is not initialised nothing is bound, so the throw-away attachment must not land
// on (and be detached from) whatever framebuffer the host has bound.
TEST_F(GLFrameBufferObjectTest, HolderThatCannotBindLeavesTheHostFramebufferAlone) {
    GLuint hostTexture = 0, hostFbo = 0;
    gl.GenTextures(1, &hostTexture);
    gl.BindTexture(GL_TEXTURE_2D, hostTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffersEXT(1, &hostFbo);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, hostFbo);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, hostTexture, 0);

    GLContextHolder uninitialised;
    ASSERT_TRUE(uninitialised.Attach(GLContext{HostCGL()}));
    GLFrameBufferObject fbo;
    EXPECT_FALSE(fbo.Init(&uninitialised, 8, 8, false));
    fbo.Free();

    EXPECT_EQ(AttachedObjectName(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT),
              static_cast<GLint>(hostTexture));
    EXPECT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(hostFbo));
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.DeleteFramebuffersEXT(1, &hostFbo);
    gl.DeleteTextures(1, &hostTexture);
}

// Guards against an attachment to an unbound framebuffer that leaves it bound (or the
// previous one unbound), a repeated attachment that reaches GL, and a bound framebuffer
// that is bound again to attach; with and without separate read and draw bindings.
TEST_F(GLFrameBufferObjectTest, AttachDirectlyOrThroughTemporaryBind) {
    struct Case {
        const char* name;
        bool withBlit;
        GLenum temporaryTarget;
    };
    const Case cases[] = {{"separate read and draw bindings", true, GL_DRAW_FRAMEBUFFER_EXT},
                          {"one framebuffer binding", false, GL_FRAMEBUFFER_EXT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.withBlit) ReinitialiseWithout({"GL_EXT_framebuffer_blit"});
        GLTexture texture;
        ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 16, 16));
        GLRenderBufferImage depth;
        ASSERT_TRUE(depth.Init(&holder, GL_DEPTH_COMPONENT, 16, 16, 0));
        GLFrameBufferObject previous, fbo;
        ASSERT_TRUE(previous.Init(&holder, 16, 16, false));
        ASSERT_TRUE(fbo.Init(&holder, 16, 16, false));
        ASSERT_TRUE(holder.BindFramebuffer(c.temporaryTarget, &previous));
        interposer->Record("glFramebufferTexture2DEXT");
        interposer->Record("glFramebufferRenderbufferEXT");
        interposer->ResetCounts();

        ASSERT_TRUE(fbo.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture.GetID()));
        EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 2u);
        const auto attached = interposer->Recorded("glFramebufferTexture2DEXT");
        ASSERT_FALSE(attached.empty());
        EXPECT_EQ(attached.back()[0].u, static_cast<uint64_t>(c.temporaryTarget));
        EXPECT_EQ(holder.GetFramebuffer(c.temporaryTarget), &previous);
        EXPECT_EQ(GLInteger(c.withBlit ? GL_DRAW_FRAMEBUFFER_BINDING_EXT : GL_FRAMEBUFFER_BINDING_EXT),
                  static_cast<GLint>(previous.GetID()));

        interposer->ResetCounts();
        EXPECT_TRUE(fbo.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture.GetID()));
        EXPECT_EQ(interposer->TotalCalls(), 0u) << "same attachment again";

        ASSERT_TRUE(holder.BindFramebuffer(c.temporaryTarget, &fbo));
        EXPECT_EQ(fbo.GetFBOTarget(), c.temporaryTarget);
        interposer->ResetCounts();
        ASSERT_TRUE(fbo.AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, &depth));
        EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 0u) << "bound: attached directly";
        EXPECT_EQ(interposer->Calls("glFramebufferRenderbufferEXT"), 1u);

        EXPECT_EQ(AttachedObjectName(c.temporaryTarget, GL_COLOR_ATTACHMENT0_EXT),
                  static_cast<GLint>(texture.GetID()));
        EXPECT_EQ(AttachedObjectName(c.temporaryTarget, GL_DEPTH_ATTACHMENT_EXT),
                  static_cast<GLint>(depth.GetID()));
        EXPECT_EQ(fbo.GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT), static_cast<unsigned int>(GL_TEXTURE_2D));
        EXPECT_EQ(fbo.GetAttachedTexture(GL_COLOR_ATTACHMENT0_EXT), texture.GetID());
        EXPECT_EQ(fbo.GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT),
                  static_cast<unsigned int>(GL_RENDERBUFFER_EXT));
        EXPECT_EQ(fbo.GetAttachedRenderBuffer(GL_DEPTH_ATTACHMENT_EXT), &depth);
        EXPECT_EQ(fbo.GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT), nullptr);

        ASSERT_TRUE(fbo.AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, nullptr));
        EXPECT_EQ(fbo.GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT), 0u) << "null detaches";
        EXPECT_EQ(AttachedObjectName(c.temporaryTarget, GL_DEPTH_ATTACHMENT_EXT), 0);

        holder.BindFramebuffer(c.temporaryTarget, nullptr);
        for (GLResource* r : std::vector<GLResource*>{&fbo, &previous, &depth, &texture})
            r->Free();
        EXPECT_EQ(DrainErrors(), 0);
    }
}

// Guards the attachment filter: only colour 0 and depth are recorded; any other
// attachment changes nothing and calls nothing but the error check.
TEST_F(GLFrameBufferObjectTest, OtherAttachmentsChangeNothing) {
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 16, 16));
    GLFrameBufferObject fbo;
    ASSERT_TRUE(fbo.Init(&holder, 16, 16, false));
    interposer->ResetCounts();

    EXPECT_TRUE(fbo.AttachTexture(GL_STENCIL_ATTACHMENT_EXT, texture.GetID()));
    EXPECT_TRUE(fbo.AttachTexture(GL_COLOR_ATTACHMENT1_EXT, texture.GetID()));
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    for (GLenum attachment :
         std::initializer_list<GLenum>{GL_STENCIL_ATTACHMENT_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_DEPTH_ATTACHMENT_EXT}) {
        EXPECT_EQ(fbo.GetAttachmentType(attachment), 0u);
        EXPECT_EQ(fbo.GetAttachedTexture(attachment), 0u);
    }
}

// Guards the sample count rule: the depth render buffer decides, then the colour one;
// textures count as single-sampled.
TEST_F(GLFrameBufferObjectTest, SamplesCountFollowsRenderBufferAttachments) {
    GLRenderBufferImage color4, depth2;
    if (!HasSamples(4)) {
        EXPECT_FALSE(color4.Init(&holder, GL_RGBA, 32, 32, 4));
        GANTRY_SKIP_WITHOUT_SAMPLES(4);
    }
    ASSERT_TRUE(color4.Init(&holder, GL_RGBA, 32, 32, 4));
    ASSERT_TRUE(depth2.Init(&holder, GL_DEPTH_COMPONENT, 32, 32, 2));
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 32, 32));
    GLFrameBufferObject fbo;
    ASSERT_TRUE(fbo.Init(&holder, 32, 32, false));

    EXPECT_EQ(fbo.SamplesCount(), 0);
    ASSERT_TRUE(fbo.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture.GetID()));
    EXPECT_EQ(fbo.SamplesCount(), 0);
    ASSERT_TRUE(fbo.AttachRenderBuffer(GL_COLOR_ATTACHMENT0_EXT, &color4));
    EXPECT_EQ(fbo.SamplesCount(), 4);
    ASSERT_TRUE(fbo.AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, &depth2));
    EXPECT_EQ(fbo.SamplesCount(), 2);
}

// Guards the compatibility test used to reuse framebuffers: size and float flag only.
TEST_F(GLFrameBufferObjectTest, CompatibleComparesSizeAndFloatFlag) {
    GLFrameBufferObject a, floatA, wider, taller;
    ASSERT_TRUE(a.Init(&holder, 640, 480, false));
    ASSERT_TRUE(floatA.Init(&holder, 640, 480, true));
    ASSERT_TRUE(wider.Init(&holder, 641, 480, false));
    ASSERT_TRUE(taller.Init(&holder, 640, 481, false));
    GLFrameBufferObject same;
    ASSERT_TRUE(same.Init(&holder, 640, 480, false));
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 640, 480));
    ASSERT_TRUE(same.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture.GetID()));

    EXPECT_TRUE(a.Compatible(&same)) << "attachments are not compared";
    EXPECT_FALSE(a.Compatible(&floatA));
    EXPECT_FALSE(a.Compatible(&wider));
    EXPECT_FALSE(a.Compatible(&taller));
    EXPECT_FALSE(a.Compatible(nullptr));
}

// Guards the completeness diagnostics: nothing is asked of GL while logging is off; with
// it on, an unbound framebuffer logs both records and fails, a bound complete one passes.
TEST_F(GLFrameBufferObjectTest, CheckCompleatnessOnlyWithLoggingOn) {
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 16, 16));
    GLFrameBufferObject fbo;
    ASSERT_TRUE(fbo.Init(&holder, 16, 16, false));
    interposer->ResetCounts();
    EXPECT_TRUE(fbo.CheckCompleatness());
    EXPECT_EQ(interposer->TotalCalls(), 0u);

    CaptureLog();
    EXPECT_FALSE(fbo.CheckCompleatness());
    const std::string log = LogText();
    const size_t nullTarget = log.find("Target FBO is NULL");
    const size_t incomplete = log.find("FrameBuffer is not complete");
    ASSERT_NE(nullTarget, std::string::npos) << log;
    ASSERT_NE(incomplete, std::string::npos) << log;
    EXPECT_LT(nullTarget, incomplete);
    EXPECT_EQ(DrainErrors(), 0) << "no GL error left behind for the next reader";

    ASSERT_TRUE(fbo.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture.GetID()));
    ASSERT_TRUE(holder.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, &fbo));
    const size_t recordsBefore = CountOf(LogText(), "FrameBuffer is not complete");
    EXPECT_TRUE(fbo.CheckCompleatness());
    EXPECT_EQ(CountOf(LogText(), "FrameBuffer is not complete"), recordsBefore);
}

// Guards Free against leaving a deleted framebuffer in the shadow, where a later bind of
// another object with the same address or name would be skipped.
TEST_F(GLFrameBufferObjectTest, FreeClearsTheFramebufferShadows) {
    GLFrameBufferObject fbo;
    ASSERT_TRUE(fbo.Init(&holder, 16, 16, false));
    ASSERT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    const GLuint name = fbo.GetID();

    ASSERT_TRUE(fbo.Free());
    EXPECT_EQ(holder.GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT), nullptr);
    EXPECT_EQ(holder.GetFramebuffer(GL_READ_FRAMEBUFFER_EXT), nullptr);
    EXPECT_FALSE(gl.IsFramebufferEXT(name));
    EXPECT_EQ(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT), 0);
}

} // namespace
