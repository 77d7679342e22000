// Host contexts used through the manager, on a host context made by the host fixture:
// the counted bracket, the freeing at the last finish, the borrowing with the host's
// state and current context restored, and the failure records.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <GantryPlatform/MachTime.h>

#include "HostState.h"
#include "PointerWidth.h"
#include "RenderTargetsFixture.h"

using namespace rendertargets_test;

namespace {

size_t Position(const std::string& text, const std::string& what, size_t from) {
    return from == std::string::npos ? from : text.find(what, from);
}

} // namespace

// Guards against a miscounted bracket, a context forgotten (or kept) at the wrong
// finish, idle objects of the context left alive at the last finish, and context
// pointers logged cut to 32 bits.
TEST_F(RenderTargetsTest, HostBracketCountsAndTheLastFinishFreesTheContextsIdleObjects) {
    CaptureLog();
    const GLContext hostContext{HostCGL()};
    ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
    auto* context = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(hostContext, context->GetContext());
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext());

    TextureParams texture = Texture(context, 16, 16);
    const unsigned int name = NameOf(texture);
    // Without multisampling the target is single-sampled, after the refusal of 4 samples.
    const bool multisampled = HasSamples(4);
    if (!multisampled) ExpectSamplesRefused(context, texture, 4);
    ASSERT_TRUE(manager->SetRenderTarget(context, &texture, multisampled ? 4 : 0, true, false));
    if (multisampled) {
        ASSERT_TRUE(manager->DumpMultisampledRT(context, &texture));
    }
    manager->FreeTexture(texture);
    manager->ReleaseExternalContext(context);

    // One start is still open: nothing is freed yet.
    ASSERT_EQ(1u, manager->vExternalContexts.size());
    EXPECT_EQ(1, manager->vExternalContexts[0].nUseCount);
    EXPECT_EQ(GL_TRUE, gl.IsTexture(name));
    EXPECT_FALSE(manager->vFBOs.empty());

    EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
    EXPECT_TRUE(manager->vExternalContexts.empty());
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vFBOs.empty());
    EXPECT_TRUE(manager->vRenderBuffers.empty());
    EXPECT_EQ(GL_FALSE, gl.IsTexture(name));
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext());

    EXPECT_FALSE(manager->FinishUsingExternalContext(hostContext));

    const std::string log = LogText();
    const std::string hex = "0x" + Hex(HostCGL());
    size_t at = 0;
    for (const std::string& record : {"Start using " + hex + ", ref 1", "Start using " + hex + ", ref 2",
                                      "Finish using " + hex + ", ref 1", "Finish using " + hex + ", ref 0",
                                      std::string("External context is not NULL but not found on finish")}) {
        at = Position(log, record, at);
        EXPECT_NE(std::string::npos, at) << "missing, or out of order: " << record;
    }
    if (!multisampled) GANTRY_SKIP_WITHOUT_SAMPLES(4);
}

// Mend: an object still handed out when its context's use ended, handed back after the
// host destroyed that context. The hand-back's eviction pass must run for the caller's
// context: on behalf of the retired wrapper it would end by making the destroyed context
// current (leaving the thread in whatever context the pass switched to), and the
// hand-back must send no GL for the dead context's framebuffer or host texture to the
// caller's context, nor touch a freed wrapper (the sanitizer build sees that).
TEST_F(RenderTargetsTest, HandBackAfterTheHostDestroyedTheContextKeepsTheCallersContext) {
    struct Case {
        const char* what;
        bool wrapped;       // a host texture of the gone context, not a pooled one
        bool boundAtFinish; // the host finished without releasing: still the render target
        bool hostCurrent;   // else no context is current at the hand-back
    };
    const Case cases[] = {{"pooled, host current", false, false, true},
                          {"pooled, none current", false, false, false},
                          {"wrapped host texture", true, false, true},
                          {"still the render target", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GantryTestSetClockOffset(0);
        auto gone = std::make_unique<HostContext>();
        ASSERT_TRUE(gone->Valid() && gone->MakeCurrent());
        const GLContext goneContext{gone->Get()};
        auto* external = static_cast<GLContextHolder*>(manager->GetExternalContext(goneContext));
        ASSERT_NE(nullptr, external);
        TextureParams kept{};
        if (c.wrapped) {
            GLuint name = 0;
            gl.GenTextures(1, &name);
            gl.BindTexture(GL_TEXTURE_2D, name);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            kept.pTexture = manager->WrapExternalTexture(external, name);
        } else {
            kept = Texture(external, 8, 8);
        }
        ASSERT_NE(nullptr, kept.pTexture);
        if (c.boundAtFinish) {
            ASSERT_TRUE(manager->SetRenderTarget(external, &kept, 0, false, false));
            ASSERT_TRUE(manager->FinishUsingExternalContext(goneContext));
        } else {
            manager->ReleaseExternalContext(external);
        }
        ASSERT_TRUE(manager->vExternalContexts.empty());
        ASSERT_TRUE(host->MakeCurrent());
        gone.reset();

        // An idle texture of the manager's context shared with the host's: old enough for
        // the hand-back's pass to switch to that context to delete it.
        GLContextHolder* shared = Shared();
        ASSERT_NE(nullptr, shared);
        TextureParams aged = Texture(shared, 4, 4);
        const unsigned int agedName = NameOf(aged);
        manager->FreeTexture(aged);
        manager->ReleaseSharedContext(shared);
        CGLContextObj before = c.hostCurrent ? HostCGL() : nullptr;
        CGLSetCurrentContext(before);
        GantryTestSetClockOffset(int64_t(61000) * 1000000);

        interposer->ResetCounts();
        manager->FreeTexture(kept);
        EXPECT_EQ(before, CGLGetCurrentContext());
        EXPECT_EQ(nullptr, kept.pTexture);
        EXPECT_EQ(0u, interposer->Calls("glFramebufferTexture2DEXT"));
        EXPECT_EQ(0u, interposer->Calls("glTexParameteri"));
        ASSERT_TRUE(host->MakeCurrent());
        // A wrapped texture goes back without a pass.
        if (!c.wrapped) {
            EXPECT_EQ(GL_FALSE, gl.IsTexture(agedName)) << "the pass did not reach the shared context";
        }
    }
    GantryTestSetClockOffset(0);
}

// Guards against a get that leaves the thread without the host context, and against a
// release whose finish ends the context's use touching the deleted wrapper: the
// framebuffers it hands back must be freed and no context may stay current.
TEST_F(RenderTargetsTest, GetWithNoCurrentContextAndItsReleaseLeaveNoneCurrent) {
    const GLContext hostContext{HostCGL()};
    CGLSetCurrentContext(nullptr);
    auto* context = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext());
    ASSERT_EQ(1u, manager->vExternalContexts.size());
    EXPECT_EQ(nullptr, manager->vExternalContexts[0].previousContext.cglContext);
    EXPECT_EQ(1, manager->vExternalContexts[0].nUseCount);

    TextureParams texture = Texture(context, 16, 16);
    const unsigned int name = NameOf(texture);
    ASSERT_TRUE(manager->SetRenderTarget(context, &texture, 0, true, false));
    manager->FreeTexture(texture);

    manager->ReleaseExternalContext(context);
    EXPECT_EQ(nullptr, CGLGetCurrentContext());
    EXPECT_TRUE(manager->vExternalContexts.empty());
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vFBOs.empty());
    EXPECT_TRUE(manager->vRenderBuffers.empty());
    ASSERT_TRUE(this->host->MakeCurrent());
    EXPECT_EQ(GL_FALSE, gl.IsTexture(name));
}

// Guards against a release on the wrong context that still finishes, hands back or
// restores state in whatever context is current, or that strands the thread there.
TEST_F(RenderTargetsTest, ReleaseWithAnotherContextCurrentOnlyReturnsToThePreviousContext) {
    CaptureLog();
    const GLContext hostContext{HostCGL()};
    ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
    IGLContext* context = manager->GetExternalContext(hostContext);
    ASSERT_NE(nullptr, context);

    HostContext other;
    ASSERT_TRUE(other.MakeCurrent());
    interposer->ResetCounts();
    manager->ReleaseExternalContext(context);
    EXPECT_NE(std::string::npos, LogText().find("Context is not current"));
    ASSERT_EQ(1u, manager->vExternalContexts.size());
    EXPECT_EQ(2, manager->vExternalContexts[0].nUseCount);
    EXPECT_EQ(0u, interposer->Calls("glPopAttrib"));
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext()); // the context current before the get

    manager->ReleaseExternalContext(context);
    EXPECT_EQ(1, manager->vExternalContexts[0].nUseCount);
    EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
    EXPECT_TRUE(manager->vExternalContexts.empty());
}

// Guards against any of the host's bindings, program, matrices, viewport, depth test,
// active unit, render buffer or row lengths changed by an effect's borrowing, whether the
// host brackets the work with its own start and finish or the release is the last user;
// and against the host's scissor box and write masks clipping or masking the frame.
class BorrowedHostStateTest : public RenderTargetsTest, public testing::WithParamInterface<bool> {};

TEST_P(BorrowedHostStateTest, IsTheSameAfterTheReleaseAsBeforeTheGet) {
    SetUpHostState();
    ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    const HostState before = HostState::Read();
    const GLContext hostContext{HostCGL()};
    const bool bracketed = GetParam();
    if (bracketed) {
        ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
    }
    auto* context = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
    ASSERT_NE(nullptr, context);

    // An effect's frame: its own texture, program, multisampled target with depth,
    // a draw, the resolve and a read-back.
    TextureParams target = Texture(context, 32, 32);
    IGLShader* shader = manager->CreateShader(context, "void main() { gl_Position = gl_Vertex; }",
                                              "void main() { gl_FragColor = vec4(0.5); }", nullptr, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, nullptr, 0);
    ASSERT_NE(nullptr, shader);
    // Without multisampling the target is single-sampled, after the refusal of 4 samples.
    const bool multisampled = HasSamples(4);
    if (!multisampled) ExpectSamplesRefused(context, target, 4);
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, multisampled ? 4 : 0, true, false));
    gl.Viewport(0, 0, 32, 32);
    context->BindShader(shader);
    DrawRectangle(-1, -1, 1, 1, 0, 1, 1, 1);
    context->BindShader(static_cast<IGLShader*>(nullptr));
    if (multisampled) {
        ASSERT_TRUE(manager->DumpMultisampledRT(context, &target));
    }
    const std::vector<uint32_t> pixels = Read(context, target);
    for (int shift : {0, 8, 16, 24})
        EXPECT_NEAR(128, int((pixels[0] >> shift) & 0xFF), 1);
    manager->FreeShader(shader);
    manager->FreeTexture(target);

    manager->ReleaseExternalContext(context);
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext());
    EXPECT_EQ("", HostState::Read().Differences(before));
    if (bracketed) {
        EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
        EXPECT_EQ("", HostState::Read().Differences(before));
    }
    EXPECT_TRUE(manager->vExternalContexts.empty());
    if (!multisampled) GANTRY_SKIP_WITHOUT_SAMPLES(4);
}

INSTANTIATE_TEST_SUITE_P(RenderTargetsTest, BorrowedHostStateTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& test) {
                             return test.param ? "InsideTheHostsStartAndFinish" : "ReleaseIsTheLastUser";
                         });

// Another thread has the context current for as long as this object lives, so that
// this thread cannot make it current.
class ContextHeldElsewhere {
public:
    explicit ContextHeldElsewhere(CGLContextObj context)
        : owner([this, context] {
              CGLSetCurrentContext(context);
              std::unique_lock<std::mutex> lock(mutex);
              holding = true;
              changed.notify_all();
              changed.wait(lock, [this] { return done; });
              CGLSetCurrentContext(nullptr);
          }) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return holding; });
    }
    ~ContextHeldElsewhere() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        owner.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool done = false;
    std::thread owner;
};

// Guards against a get whose context cannot be made current saving (and so pushing and
// clearing) the state of whatever context the thread has, and against its start going
// uncounted.
TEST_F(RenderTargetsTest, GetOfAContextBusyOnAnotherThreadFailsButCountsItsStart) {
    CaptureLog();
    const GLContext hostContext{HostCGL()};
    CGLSetCurrentContext(nullptr);
    ContextHeldElsewhere busy(hostContext.cglContext);

    HostContext other;
    ASSERT_TRUE(other.MakeCurrent());
    interposer->ResetCounts();
    EXPECT_EQ(nullptr, manager->GetExternalContext(hostContext));
    EXPECT_EQ(0u, interposer->Calls("glPushAttrib"));
    EXPECT_EQ(other.Get(), CGLGetCurrentContext());
    ASSERT_EQ(1u, manager->vExternalContexts.size());
    EXPECT_EQ(1, manager->vExternalContexts[0].nUseCount);
    EXPECT_EQ(other.Get(), manager->vExternalContexts[0].previousContext.cglContext);
    EXPECT_TRUE(manager->vExternalContexts[0].bUsing);
    EXPECT_NE(std::string::npos, LogText().find("Cannot make current in GetExternalContext"));

    // Never initialised: the finish has nothing to free and needs no context.
    EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
    EXPECT_TRUE(manager->vExternalContexts.empty());
}

// Guards against a last finish that frees objects in whatever context the thread has
// when the host's cannot be made current, or that leaves their records pointing at the
// deleted wrapper: they stay, are never handed out again, and go with the manager.
TEST_F(RenderTargetsTest, FinishOfAContextBusyOnAnotherThreadKeepsItsIdleObjects) {
    CaptureLog();
    const GLContext hostContext{HostCGL()};
    ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
    IGLContext* context = manager->GetExternalContext(hostContext);
    ASSERT_NE(nullptr, context);
    TextureParams texture = Texture(static_cast<GLContextHolder*>(context), 8, 8);
    manager->FreeTexture(texture);
    manager->ReleaseExternalContext(context);
    ASSERT_EQ(1u, manager->vTextures.size());

    CGLSetCurrentContext(nullptr);
    {
        ContextHeldElsewhere busy(hostContext.cglContext);
        interposer->ResetCounts();
        EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
        EXPECT_EQ(0u, interposer->Calls("glDeleteTextures"));
        EXPECT_EQ(nullptr, CGLGetCurrentContext());
    }
    EXPECT_TRUE(manager->vExternalContexts.empty());
    ASSERT_EQ(1u, manager->vTextures.size());
    EXPECT_TRUE(manager->vTextures[0].bOrphaned);
    EXPECT_NE(
        std::string::npos,
        LogText().find("Cannot make current in FinishUsingExternalContext. Maybe we have memory leaks."));
}

// Guards against a start or get on a context that cannot serve the library reporting
// success or forgetting the start it counted, and against a failed get leaving the
// host's state saved (its stacks pushed, with no release to pop them) or the thread in
// the host's context.
TEST_F(RenderTargetsTest, StartAndGetOfAContextThatFailsToInitialiseAreCountedAndChangeNothing) {
    interposer->SetVersion("1.3");
    const GLContext hostContext{HostCGL()};
    EXPECT_FALSE(manager->StartUsingExternalContext(hostContext));
    ASSERT_EQ(1u, manager->vExternalContexts.size());
    EXPECT_EQ(1, manager->vExternalContexts[0].nUseCount);
    EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
    EXPECT_TRUE(manager->vExternalContexts.empty());

    HostContext other;
    ASSERT_TRUE(other.MakeCurrent());
    interposer->ResetCounts();
    EXPECT_EQ(nullptr, manager->GetExternalContext(hostContext));
    EXPECT_EQ(0u, interposer->Calls("glPushAttrib"));
    EXPECT_EQ(0u, interposer->Calls("glPushMatrix"));
    EXPECT_EQ(other.Get(), CGLGetCurrentContext());
    ASSERT_EQ(1u, manager->vExternalContexts.size());
    EXPECT_EQ(1, manager->vExternalContexts[0].nUseCount);
    EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
    EXPECT_TRUE(manager->vExternalContexts.empty());
}

// Guards against null or unknown contexts and wrappers being followed, and against the
// failure records the host's log relies on.
TEST_F(RenderTargetsTest, NullAndUnknownContextsAreRefusedWithTheirRecords) {
    CaptureLog();
    HostContext unknown;
    GLContextHolder* shared = Shared();
    ASSERT_NE(nullptr, shared);

    EXPECT_FALSE(manager->StartUsingExternalContext(GLContext{nullptr}));
    EXPECT_EQ(nullptr, manager->GetExternalContext(GLContext{nullptr}));
    EXPECT_FALSE(manager->FinishUsingExternalContext(GLContext{nullptr}));
    EXPECT_FALSE(manager->FinishUsingExternalContext(GLContext{unknown.Get()}));
    manager->ReleaseExternalContext(nullptr);
    manager->ReleaseExternalContext(shared);
    EXPECT_TRUE(manager->vExternalContexts.empty());
    EXPECT_EQ(shared->GetContext().cglContext, CGLGetCurrentContext());

    const std::string log = LogText();
    for (const char* record :
         {"External context is NULL on start", "Start using 0x0, ref 0", "External context is NULL on finish",
          "External context is not NULL but not found on finish",
          "Cannot find external context in list on end"})
        EXPECT_NE(std::string::npos, log.find(record)) << record;
}

// Guards against context pointers logged cut to 32 bits (or as signed decimals): a
// context value of the build's full width must appear whole. The context is never made
// current, so nothing reaches GL through the made-up value.
TEST_F(RenderTargetsTest, ContextPointersAreLoggedInFullHexadecimal) {
    CaptureLog();
    const GLContext wide{reinterpret_cast<_CGLContextObject*>(kFullWidthAddress)};
    const std::string hex = "0x" + Hex(wide.cglContext);
    interposer->ResetCounts();
    EXPECT_TRUE(manager->StartUsingExternalContext(wide));
    EXPECT_TRUE(manager->FinishUsingExternalContext(wide));
    EXPECT_EQ(0u, interposer->TotalCalls());
    EXPECT_TRUE(manager->vExternalContexts.empty());
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("Start using " + hex + ", ref 1")) << log;
    EXPECT_NE(std::string::npos, log.find("Finish using " + hex + ", ref 0")) << log;
}
