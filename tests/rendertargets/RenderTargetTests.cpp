// Render targets on real GL: what is drawn lands in the target, framebuffers and render
// buffers are reused and handed back as the targets change, multisampling and depth do
// what they promise, and refused requests change nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RenderTargetsFixture.h"

using namespace rendertargets_test;

namespace {

const char* const kPassVertex = "void main() { gl_Position = gl_Vertex; }";
const char* const kGradientFragment =
    "uniform vec2 size;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(gl_FragCoord.x / size.x, gl_FragCoord.y / size.y,"
    " 0.25, 1.0);\n"
    "}\n";

constexpr uint32_t kGreen = 0xFF00FF00u; // BGRA bytes 0, 255, 0, 255 read as one word
constexpr uint32_t kRed = 0xFFFF0000u;

// The whole target: a triangle below the diagonal from the bottom right to the top left,
// white on black.
void DrawDiagonalEdge() {
    ClearColor(0, 0, 0, 1);
    gl.Color4f(1, 1, 1, 1);
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(-1, -1);
    gl.Vertex2f(1, -1);
    gl.Vertex2f(-1, 1);
    gl.End();
}

// Pixels whose red channel lies strictly between black and white.
int IntermediatePixels(const std::vector<uint32_t>& pixels) {
    int count = 0;
    for (uint32_t pixel : pixels) {
        const uint32_t red = (pixel >> 16) & 0xFF;
        if (red != 0 && red != 255) ++count;
    }
    return count;
}

} // namespace

// Guards against a target that GL does not render into, rows read upside down or
// channels swapped: a program's gradient must come back as computed, 8-bit and float.
TEST_F(RenderTargetsTest, ProgramDrawnIntoTheTargetReadsBackAsComputed) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    IGLShader* shader = manager->CreateShader(context, kPassVertex, kGradientFragment, nullptr, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, nullptr, 0);
    ASSERT_NE(nullptr, shader);
    const int width = 40;
    const int height = 24;

    for (PixelFormat format : {PF_BGRA8, PF_BGRA32F}) {
        SCOPED_TRACE(format);
        TextureParams target = Texture(context, width, height, format);
        ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
        gl.Viewport(0, 0, width, height);
        ASSERT_TRUE(context->BindShader(shader));
        ASSERT_TRUE(shader->SetFloat2("size", float(width), float(height)));
        DrawRectangle(-1, -1, 1, 1, 0, 0, 0, 0);
        context->BindShader(static_cast<IGLShader*>(nullptr));

        if (format == PF_BGRA8) {
            const std::vector<uint32_t> pixels = Read(context, target);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint32_t pixel = pixels[size_t(y * width + x)];
                    const int expectedRed = int(std::lround((x + 0.5) / width * 255));
                    const int expectedGreen = int(std::lround((y + 0.5) / height * 255));
                    ASSERT_NEAR(expectedRed, int((pixel >> 16) & 0xFF), 1) << x << "," << y;
                    ASSERT_NEAR(expectedGreen, int((pixel >> 8) & 0xFF), 1) << x << "," << y;
                    ASSERT_NEAR(64, int(pixel & 0xFF), 1);
                    ASSERT_EQ(255u, pixel >> 24);
                }
            }
        } else {
            std::vector<float> pixels(size_t(width) * height * 4, -1.0f);
            ASSERT_TRUE(manager->DumpTexture(context, target, width, height, 0, pixels.data()));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const float* bgra = &pixels[size_t(y * width + x) * 4];
                    ASSERT_NEAR(0.25f, bgra[0], 1e-5f);
                    ASSERT_NEAR((float(y) + 0.5f) / float(height), bgra[1], 1e-5f) << x << "," << y;
                    ASSERT_NEAR((float(x) + 0.5f) / float(width), bgra[2], 1e-5f) << x << "," << y;
                    ASSERT_NEAR(1.0f, bgra[3], 1e-5f);
                }
            }
        }
        manager->FreeTexture(target);
    }
    manager->FreeShader(shader);
}

// Guards against a framebuffer made per call (or kept across a change of size or kind),
// a replaced framebuffer that is not handed back, and redundant attachment calls.
TEST_F(RenderTargetsTest, FramebufferIsReusedForSameSizeAndKindAndReplacedOtherwise) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams first = Texture(context, 64, 32);
    TextureParams sameSize = Texture(context, 64, 32);
    TextureParams otherSize = Texture(context, 32, 32);
    TextureParams floating = Texture(context, 32, 32, PF_BGRA32F);
    TextureParams fixedAgain = Texture(context, 32, 32);

    ASSERT_TRUE(manager->SetRenderTarget(context, &first, 0, false, false));
    GLFrameBufferObject* fbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, fbo);
    EXPECT_EQ(GLint(fbo->GetID()), GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(GLint(NameOf(first)), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));

    ASSERT_TRUE(manager->SetRenderTarget(context, &sameSize, 0, false, false));
    EXPECT_EQ(fbo, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
    EXPECT_EQ(GLint(NameOf(sameSize)), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));

    interposer->ResetCounts();
    ASSERT_TRUE(manager->SetRenderTarget(context, &sameSize, 0, false, false));
    EXPECT_EQ(0u, interposer->Calls("glFramebufferTexture2DEXT"));
    EXPECT_EQ(0u, interposer->Calls("glBindFramebufferEXT"));

    ASSERT_TRUE(manager->SetRenderTarget(context, &otherSize, 0, false, false));
    GLFrameBufferObject* small = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, small);
    EXPECT_NE(fbo, small);
    EXPECT_EQ(32, small->Width());
    EXPECT_EQ(0, manager->RefOf(fbo));
    EXPECT_EQ(0u, fbo->GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(GLint(small->GetID()), GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT));

    ASSERT_TRUE(manager->SetRenderTarget(context, &floating, 0, false, false));
    GLFrameBufferObject* floatFbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, floatFbo);
    EXPECT_NE(small, floatFbo);
    EXPECT_TRUE(floatFbo->isFloat());
    EXPECT_EQ(0, manager->RefOf(small));

    // Back to 8 bits at that size: the idle framebuffer comes back from the pool.
    ASSERT_TRUE(manager->SetRenderTarget(context, &fixedAgain, 0, false, false));
    EXPECT_EQ(small, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
    EXPECT_EQ(0, manager->RefOf(floatFbo));
    EXPECT_EQ(GLint(NameOf(fixedAgain)),
              AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));
}

// Guards against a multisampled target that renders into the texture (no anti-aliasing),
// a resolve that loses the image, and a colour render buffer made anew on every call
// or kept when single sampling is asked for again.
TEST_F(RenderTargetsTest, FourSamplesResolveADiagonalEdgeIntoIntermediateValues) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams target = Texture(context, 512, 256);
    if (!HasSamples(4)) {
        ExpectSamplesRefused(context, target, 4);
        GANTRY_SKIP_WITHOUT_SAMPLES(4);
    }

    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, false, false));
    GLFrameBufferObject* fbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, fbo);
    GLRenderBufferImage* color = fbo->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT);
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(4, color->Samples());
    EXPECT_EQ(GLenum(GL_RGBA), color->InternalFormat());
    EXPECT_EQ(512, color->Width());
    EXPECT_EQ(256, color->Height());
    EXPECT_EQ(GL_RENDERBUFFER_EXT, AttachedObjectType(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(GLint(color->GetID()), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, color->GetID());
    GLint samples = 0;
    gl.GetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
    EXPECT_EQ(4, samples);

    // The same count again keeps the render buffer; single sampling hands it back.
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, false, false));
    EXPECT_EQ(color, fbo->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT));
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
    EXPECT_EQ(0, manager->RefOf(color));
    EXPECT_EQ(GLint(NameOf(target)), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));

    // Single-sampled: every pixel is black or white.
    gl.Viewport(0, 0, 512, 256);
    DrawDiagonalEdge();
    EXPECT_EQ(0, IntermediatePixels(Read(context, target)));

    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, false, false));
    DrawDiagonalEdge();
    ASSERT_TRUE(manager->DumpMultisampledRT(context, &target));
    const std::vector<uint32_t> resolved = Read(context, target);
    EXPECT_GT(IntermediatePixels(resolved), 256);
    EXPECT_EQ(0xFFFFFFFFu, resolved[0]);                       // bottom left: inside
    EXPECT_EQ(0xFF000000u, resolved[size_t(255) * 512 + 511]); // top right: outside
}

// Guards against a depth buffer that is missing, not cleared by the next call, or left
// attached (and handed out) once depth is switched off.
TEST_F(RenderTargetsTest, DepthBufferTestsClearsAndIsHandedBack) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams target = Texture(context, 16, 16);

    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, true, false));
    GLFrameBufferObject* fbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, fbo);
    GLRenderBufferImage* depth = fbo->GetAttachedRenderBuffer(GL_DEPTH_ATTACHMENT_EXT);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(GLenum(GL_DEPTH_COMPONENT), depth->InternalFormat());
    EXPECT_EQ(GLint(depth->GetID()), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT));

    gl.Viewport(0, 0, 16, 16);
    gl.Enable(GL_DEPTH_TEST);
    ClearColor(0, 0, 0, 1);
    DrawRectangle(-1, -1, 1, 1, -0.5f, 0, 1, 0); // near, green
    DrawRectangle(-1, -1, 1, 1, 0.5f, 1, 0, 0);  // far, red, drawn after: hidden
    EXPECT_EQ(std::vector<uint32_t>(256, kGreen), Read(context, target));

    // The second call keeps the depth buffer and clears it: the far quad now shows.
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, true, false));
    EXPECT_EQ(depth, fbo->GetAttachedRenderBuffer(GL_DEPTH_ATTACHMENT_EXT));
    DrawRectangle(-1, -1, 1, 1, 0.5f, 1, 0, 0);
    EXPECT_EQ(std::vector<uint32_t>(256, kRed), Read(context, target));
    gl.Disable(GL_DEPTH_TEST);

    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
    EXPECT_EQ(GL_NONE, AttachedObjectType(GL_DRAW_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT));
    EXPECT_EQ(0u, fbo->GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT));
    EXPECT_EQ(0, manager->RefOf(depth));
}

// Guards against a multisampled request on a context that cannot do it changing the
// bindings or attachments before it is refused.
TEST_F(RenderTargetsTest, SamplesWithoutTheMultisampleExtensionAreRefusedWithNothingChanged) {
    interposer->HideExtension("GL_EXT_framebuffer_multisample");
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_FALSE(context->bEXT_framebuffer_multisample);
    TextureParams target = Texture(context, 32, 16);
    TextureParams other = Texture(context, 64, 64);
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
    GLFrameBufferObject* fbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, fbo);

    interposer->ResetCounts();
    EXPECT_FALSE(manager->SetRenderTarget(context, &other, 4, true, false));
    EXPECT_FALSE(manager->DumpMultisampledRT(context, &target));
    EXPECT_EQ(0u, interposer->Calls("glBindFramebufferEXT"));
    EXPECT_EQ(0u, interposer->Calls("glFramebufferTexture2DEXT"));
    EXPECT_EQ(0u, interposer->Calls("glFramebufferRenderbufferEXT"));
    EXPECT_EQ(fbo, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
    EXPECT_EQ(GLint(NameOf(target)), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(GL_NONE, AttachedObjectType(GL_DRAW_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT));
    EXPECT_TRUE(manager->vRenderBuffers.empty());
}

// Guards against a sample count above the context's GL_MAX_SAMPLES reported as a target:
// GL leaves such render buffers without storage, and with dynamic logging off nothing
// else would notice the incomplete framebuffer. The count the context offers works.
TEST_F(RenderTargetsTest, MoreSamplesThanTheContextOffersAreRefusedWithLoggingOff) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_FALSE(g_bTurnOnDynamicLog);
    TextureParams target = Texture(context, 32, 16);
    const int most = ContextMaxSamples();
    ExpectSamplesRefused(context, target, most + 1);
    if (most >= 2) {
        ASSERT_TRUE(manager->SetRenderTarget(context, &target, static_cast<unsigned long>(most), false, false));
        GLFrameBufferObject* fbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
        ASSERT_NE(nullptr, fbo);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE_EXT), gl.CheckFramebufferStatusEXT(GL_DRAW_FRAMEBUFFER_EXT));
    }
}

// Guards against a null target that leaves a framebuffer bound, or keeps the
// framebuffer and its render buffers handed out.
TEST_F(RenderTargetsTest, NullTargetReturnsToTheWindowSystemFramebufferAndHandsEverythingBack) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams target = Texture(context, 32, 32);
    if (!HasSamples(4)) {
        ExpectSamplesRefused(context, target, 4);
        GANTRY_SKIP_WITHOUT_SAMPLES(4);
    }
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, true, false));
    GLFrameBufferObject* fbo = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, fbo);
    GLRenderBufferImage* color = fbo->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT);
    GLRenderBufferImage* depth = fbo->GetAttachedRenderBuffer(GL_DEPTH_ATTACHMENT_EXT);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(4, depth->Samples());

    ASSERT_TRUE(manager->SetRenderTarget(context, nullptr, 0, false, false));
    EXPECT_EQ(0, GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(nullptr, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
    EXPECT_EQ(0, manager->RefOf(fbo));
    EXPECT_EQ(0, manager->RefOf(color));
    EXPECT_EQ(0, manager->RefOf(depth));
}

// Guards against the read binding keeping its own framebuffer handed out beside the one
// bound for drawing, and against a replaced framebuffer that stays bound on one
// binding while it waits idle in the pool.
TEST_F(RenderTargetsTest, ReadBindingSharesTheDrawFramebufferAndReplacesItOnBoth) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(context->bEXT_framebuffer_blit);
    TextureParams target = Texture(context, 32, 32);
    TextureParams small = Texture(context, 16, 16);

    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
    GLFrameBufferObject* draw = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    Read(context, small);
    GLFrameBufferObject* read = context->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, read);
    ASSERT_NE(draw, read);

    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, true));
    EXPECT_EQ(draw, context->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT));
    EXPECT_EQ(GLint(draw->GetID()), GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(GLint(draw->GetID()), GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(0, manager->RefOf(read));
    EXPECT_EQ(0u, read->GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT));

    // Another size for reading: the replacement serves both bindings, and the old
    // framebuffer is bound on neither.
    ASSERT_TRUE(manager->SetRenderTarget(context, &small, 0, false, true));
    GLFrameBufferObject* replacement = context->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, replacement);
    EXPECT_NE(draw, replacement);
    EXPECT_EQ(replacement, context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT));
    EXPECT_EQ(GLint(replacement->GetID()), GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(GLint(replacement->GetID()), GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(0, manager->RefOf(draw));
}

// Guards against separate read and draw bindings used on a context without
// GL_EXT_framebuffer_blit: there the one GL_FRAMEBUFFER_EXT binding must serve drawing
// into the target and reading it back, and what is drawn must come back.
TEST_F(RenderTargetsTest, WithoutBlitTheOneFramebufferBindingServesDrawingAndReading) {
    interposer->HideExtension("GL_EXT_framebuffer_blit");
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_FALSE(context->bEXT_framebuffer_blit);
    const int width = 16;
    const int height = 8;
    TextureParams target = Texture(context, width, height);
    interposer->Record("glBindFramebufferEXT");

    // Green, with its right half red.
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
    GLFrameBufferObject* fbo = context->GetFramebuffer(GL_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, fbo);
    EXPECT_EQ(GLint(fbo->GetID()), GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT));
    EXPECT_EQ(GLint(fbo->GetID()), GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT));
    gl.Viewport(0, 0, width, height);
    ClearColor(0, 1, 0, 1);
    DrawRectangle(0, -1, 1, 1, 0, 1, 0, 0);

    // Read while the target is bound (its framebuffer serves), then from the window-system
    // framebuffer (the read-back binds a framebuffer of its own).
    for (bool targetBound : {true, false}) {
        SCOPED_TRACE(targetBound);
        if (!targetBound) {
            ASSERT_TRUE(manager->SetRenderTarget(context, nullptr, 0, false, false));
        }
        const std::vector<uint32_t> pixels = Read(context, target);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(x < width / 2 ? kGreen : kRed, pixels[size_t(y * width + x)]) << x << "," << y;
        }
    }

    const std::vector<GLInterposer::Call> binds = interposer->Recorded("glBindFramebufferEXT");
    ASSERT_FALSE(binds.empty());
    for (const GLInterposer::Call& call : binds)
        EXPECT_EQ(uint64_t(GL_FRAMEBUFFER_EXT), call[0].u) << "bound framebuffer " << call[1].u;
}

// Guards against bad requests reaching GL: a null context, a target without a texture
// or size, and a sample count beyond what GL can take.
TEST_F(RenderTargetsTest, BadRequestsAreRefusedWithoutGLCalls) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams target = Texture(context, 8, 8);
    TextureParams noTexture = target;
    noTexture.pTexture = nullptr;
    TextureParams noSize = target;
    noSize.nWidth = 0;

    interposer->ResetCounts();
    EXPECT_FALSE(manager->SetRenderTarget(nullptr, &target, 0, false, false));
    EXPECT_FALSE(manager->SetRenderTarget(context, &noTexture, 0, false, false));
    EXPECT_FALSE(manager->SetRenderTarget(context, &noSize, 0, true, false));
    EXPECT_FALSE(manager->SetRenderTarget(context, &target, ULONG_MAX, false, false));
    EXPECT_FALSE(manager->DumpMultisampledRT(nullptr, &target));
    EXPECT_FALSE(manager->DumpMultisampledRT(context, nullptr));
    EXPECT_FALSE(manager->DumpMultisampledRT(context, &target)); // nothing bound for drawing
    EXPECT_EQ(0u, interposer->TotalCalls());
    EXPECT_TRUE(manager->vFBOs.empty());
}
