// Contexts handed between threads through the manager, and operations called where their
// context is not current: each test shows one way a thread could break the one-thread-
// per-context rule, or have the manager break it, and what the library now does.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TextSearch.h"
#include "ThreadsSupport.h"

using namespace resources_test;
using namespace threads_test;

namespace {

using ThreadsTest = ResourcesTest;

// Two steps that run on different threads in turn: Wait(n) returns once step n is due.
class Steps {
public:
    void Wait(int step) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return current == step; });
    }
    void Next() {
        std::lock_guard<std::mutex> lock(mutex);
        ++current;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int current = 0;
};

} // namespace

// Fault: ReleaseSharedContext marked a private context free while it stayed current on
// the releasing thread, and the next GetSharedContext(null) on another thread handed it
// out; the taker could not make it current, and a host retrying until it could crashed
// inside Mesa within about a second. Now a release leaves the context current on no
// thread, and a get hands out a private context already current on the calling thread.
TEST_F(ThreadsTest, PrivateContextsTakenInTurnByTwoThreads) {
    CGLSetCurrentContext(nullptr);
    constexpr int kRoundsEach = 1000;
    const auto deadline = Clock::now() + std::chrono::seconds(4);
    std::atomic<int> notCurrent{0};
    std::atomic<int> leftCurrent{0};
    std::atomic<int> wrongWork{0};
    int rounds[2] = {0, 0};
    auto takeTurns = [&](int thread) {
        for (int& round = rounds[thread]; round < kRoundsEach && Clock::now() < deadline; ++round) {
            auto* context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
            if (CGLGetCurrentContext() != context->GetContext().cglContext) {
                notCurrent++;
                continue;
            }
            if (!PieceOfWork(*manager, context, 0xFF000000u | static_cast<uint32_t>(thread << 16 | round),
                             round % 16 == 0))
                wrongWork++;
            manager->ReleaseSharedContext(context);
            if (CGLGetCurrentContext() != nullptr) leftCurrent++;
        }
    };
    std::thread first(takeTurns, 0);
    std::thread second(takeTurns, 1);
    first.join();
    second.join();
    EXPECT_EQ(0, notCurrent.load());
    EXPECT_EQ(0, leftCurrent.load());
    EXPECT_EQ(0, wrongWork.load());
    EXPECT_GT(rounds[0], 50);
    EXPECT_GT(rounds[1], 50);
    EXPECT_LE(manager->vContexts.size(), 2u) << "free private contexts were not reused";
    for (const ContextState& state : manager->vContexts)
        EXPECT_FALSE(state.bUsing);
}

// Fault: a thread that used a wrapper whose context another thread kept current got no
// current context, yet CreateTexture handed out a texture with GL name 0 (pooled, and
// handed out again later) and DumpTexture answered true with zeros, with nothing logged.
// Every operation that makes GL calls now gives its failure result and an error record.
TEST_F(ThreadsTest, WrapperUsedOnAThreadWhereItsContextIsNotCurrent) {
    GLContextHolder* context = Private();
    ASSERT_EQ(context->GetContext().cglContext, CGLGetCurrentContext());
    std::vector<uint32_t> pixels(16 * 16, 0xFF336699u);
    TextureParams made =
        manager->CreateTexture(context, "", 16, 16, PF_BGRA8, pixels.data(), 0, false, false, nullptr);
    ASSERT_NE(nullptr, made.pTexture);
    const size_t textures = manager->vTextures.size();

    struct Operation {
        const char* name;
        std::function<bool()> refused; // true when the operation gave its failure result
    };
    std::vector<uint32_t> back(pixels.size(), 0xDEADBEEFu);
    IGLContext* effectView = context;
    const std::vector<Operation> operations = {
        {"CreateTexture",
         [&] {
             bool needInit = false;
             TextureParams texture = manager->CreateTexture(context, "", 16, 16, PF_BGRA8, pixels.data(), 0,
                                                            true, true, &needInit);
             return !texture.pTexture && !texture.bCallerFlag1 && texture.nWidth == 0;
         }},
        {"DumpTexture", [&] { return !manager->DumpTexture(context, made, 16, 16, 64, back.data()); }},
        {"DumpTextureToPlanes",
         [&] { return !manager->DumpTextureToPlanes(context, made, 16, 16, 16, back.data(), 0, 0, 0); }},
        {"SetRenderTarget", [&] { return !manager->SetRenderTarget(context, &made, 0, true, false); }},
        {"DumpMultisampledRT", [&] { return !manager->DumpMultisampledRT(context, &made); }},
        {"CreateBuffer",
         [&] { return !manager->CreateBuffer(context, "", 256, GL_STREAM_DRAW, nullptr, nullptr); }},
        {"CreateQueryObject", [&] { return !manager->CreateQueryObject(context, "", nullptr); }},
        {"CreateShader",
         [&] {
             return !manager->CreateShader(context, kVertexShader, kFragmentShader, nullptr, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, nullptr, 0);
         }},
        {"WrapExternalTexture", [&] { return !manager->WrapExternalTexture(context, NameOf(made)); }},
        // The wrapper's own operations, as an effect sees them.
        {"Enable", [&] { return !effectView->Enable(GL_BLEND); }},
        {"BlendColor", [&] { return !effectView->BlendColor(1, 0, 0, 1); }},
        {"GetIntegerv",
         [&] {
             int value = -7;
             return !effectView->GetIntegerv(GL_MAX_SAMPLES_EXT, &value, 1) && value == -7;
         }},
        {"BindShader", [&] { return !effectView->BindShader(nullptr); }},
        {"BindBuffer", [&] { return !effectView->BindBuffer(GL_ARRAY_BUFFER, nullptr); }},
    };

    CaptureLog();
    OnThreadsWithoutTheContext(*host, *interposer, operations,
                               [](const Operation& operation) { EXPECT_TRUE(operation.refused()); });
    EXPECT_EQ(textures, manager->vTextures.size()) << "a texture was pooled without its context";
    EXPECT_TRUE(manager->vBuffers.empty());
    EXPECT_TRUE(manager->vQueries.empty());
    EXPECT_TRUE(manager->vShaders.empty());
    EXPECT_EQ(std::vector<uint32_t>(pixels.size(), 0xDEADBEEFu), back) << "a refused read-back wrote";
    const std::string expected =
        "Context 0x" + Hex(context->GetContext().cglContext) + " is not current on this thread";
    const std::string log = LogText();
    EXPECT_EQ(2 * operations.size(), CountOf(log, expected)) << log;

    // On its own thread the wrapper works as before.
    TextureParams again =
        manager->CreateTexture(context, "", 16, 16, PF_BGRA8, pixels.data(), 0, false, false, nullptr);
    ASSERT_NE(nullptr, again.pTexture);
    EXPECT_TRUE(manager->DumpTexture(context, again, 16, 16, 64, back.data()));
    EXPECT_EQ(pixels, back);
    manager->FreeTexture(again);
    manager->FreeTexture(made);
}

// Fault: between ReleaseExternalContext and FinishUsingExternalContext a host's context
// counted as not in use, so another thread's clearing made it current there to free its
// idle objects, and the host's own make-current of its context failed meanwhile. A
// started host context now counts as in use until the finish that ends its use: another
// thread's clearing leaves its objects alone (the host's next borrowing or its last
// finish frees them), and the host's make-current never fails.
TEST_F(ThreadsTest, HostContextLentThroughTheExternalProtocolIsNeverTakenElsewhere) {
    const GLContext hostContext{HostCGL()};
    ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
    auto* borrowed = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
    ASSERT_NE(nullptr, borrowed);
    TextureParams idle = Texture(borrowed, "idle", 8, 8);
    const unsigned int idleName = NameOf(idle);
    manager->FreeTexture(idle);
    manager->ReleaseExternalContext(borrowed);
    CGLSetCurrentContext(nullptr); // the host lets its context go between pieces of work

    std::atomic<bool> stop{false};
    std::atomic<int> clearings{0};
    std::thread clearer([&] {
        auto* own = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
        manager->ClearUnusedResourcesFromCache(own, 0xFF);
        clearings++;
        // Then, while the host works on: clearings as often as they come.
        while (!stop) {
            manager->ClearUnusedResourcesFromCache(own, 0xFF);
            clearings++;
        }
        manager->ReleaseSharedContext(own);
    });
    while (clearings.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(1u, manager->vTextures.size()) << "another thread freed an object of the started host context";

    int hostFailures = 0;
    int pieces = 0;
    for (const auto end = Clock::now() + std::chrono::milliseconds(800); Clock::now() < end; ++pieces) {
        if (CGLSetCurrentContext(HostCGL()) != kCGLNoError) {
            hostFailures++;
            continue;
        }
        auto* context = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
        if (!context || !PieceOfWork(*manager, context, 0xFF0000FFu, pieces % 8 == 0)) hostFailures++;
        manager->ReleaseExternalContext(context);
        CGLSetCurrentContext(nullptr);
    }
    stop = true;
    clearer.join();
    EXPECT_EQ(0, hostFailures);
    EXPECT_GT(pieces, 10);

    ASSERT_TRUE(host->MakeCurrent());
    EXPECT_TRUE(manager->FinishUsingExternalContext(hostContext));
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_EQ(GL_FALSE, gl.IsTexture(idleName));
}

// Fault: a hand-back made with another context current ran its eviction pass as if the
// object's own context were current, and freed that context's idle records by GL name in
// the context that really was current: the host's own texture and framebuffer of the
// same names were deleted, and the private context's objects leaked. The pass now starts
// from the context really current and frees a record only with the record's context
// current; the others wait for a later pass.
TEST_F(ThreadsTest, HandBackWithAnotherContextCurrentKeepsThatContextsObjects) {
    GLContextHolder* other = Private();
    TextureParams handedBack = Texture(other, "back", 4, 4);
    TextureParams aged = Texture(other, "aged", 8, 8);
    GLFrameBufferObject* agedFramebuffer = manager->CreateFBO(other, 8, 8, PF_BGRA8);
    ASSERT_TRUE(handedBack.pTexture && aged.pTexture && agedFramebuffer);
    std::vector<unsigned int> textureNames = {NameOf(handedBack), NameOf(aged)};
    const unsigned int framebufferName = agedFramebuffer->GetID();
    manager->FreeTexture(aged);
    manager->FreeFBO(other, agedFramebuffer);

    // The host's own objects of the same names, in its own share group.
    ASSERT_TRUE(host->MakeCurrent());
    const unsigned int topTexture = std::max(textureNames[0], textureNames[1]);
    std::vector<GLuint> hostTextures(topTexture);
    gl.GenTextures(GLsizei(topTexture), hostTextures.data());
    ASSERT_EQ(topTexture, hostTextures.back()) << "the host's names do not line up";
    for (GLuint name : hostTextures) {
        gl.BindTexture(GL_TEXTURE_2D, name);
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    std::vector<GLuint> hostFramebuffers(framebufferName);
    gl.GenFramebuffersEXT(GLsizei(framebufferName), hostFramebuffers.data());
    ASSERT_EQ(framebufferName, hostFramebuffers.back());
    for (GLuint name : hostFramebuffers) {
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }

    // The private context's idle objects are old enough for the pass to free them.
    GantryTestSetClockOffset(int64_t(61000) * 1000000);
    manager->FreeTexture(handedBack);
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext());
    for (unsigned int name : textureNames)
        EXPECT_EQ(GL_TRUE, gl.IsTexture(name)) << "the host's texture " << name << " was deleted";
    EXPECT_EQ(GL_TRUE, gl.IsFramebufferEXT(framebufferName)) << "the host's framebuffer was deleted";
    EXPECT_EQ(3u, manager->vTextures.size() + manager->vFBOs.size());

    // In its own context a later pass frees them.
    ASSERT_EQ(kCGLNoError, CGLSetCurrentContext(other->GetContext().cglContext));
    manager->ClearUnusedResources(other);
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vFBOs.empty());
    for (unsigned int name : textureNames)
        EXPECT_EQ(GL_FALSE, gl.IsTexture(name)) << "the private context's texture " << name << " leaked";
    EXPECT_EQ(GL_FALSE, gl.IsFramebufferEXT(framebufferName));
    ASSERT_TRUE(host->MakeCurrent());
    for (unsigned int name : textureNames)
        EXPECT_EQ(GL_TRUE, gl.IsTexture(name));
    gl.DeleteTextures(GLsizei(hostTextures.size()), hostTextures.data());
    gl.DeleteFramebuffersEXT(GLsizei(hostFramebuffers.size()), hostFramebuffers.data());
}

// Fault: an object still handed out at the last finish of a host context that lives on
// stayed an orphan for good once handed back (before or after the host used the context
// again): never reused, its GL texture never deleted while the context lived. Once the
// context is used again it is an ordinary record of it: reused by the next matching
// request, deleted by the next last finish. The hand-back itself touches no freed
// wrapper (the sanitizer build sees that).
TEST_F(ThreadsTest, ObjectKeptAcrossTheLastFinishIsReusedOrDeletedInItsLivingContext) {
    for (bool handBackBeforeReuse : {true, false}) {
        SCOPED_TRACE(handBackBeforeReuse ? "handed back between the uses" : "handed back in the next use");
        const GLContext hostContext{HostCGL()};
        ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
        auto* context = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
        ASSERT_NE(nullptr, context);
        TextureParams kept = Texture(context, "", 8, 8);
        ASSERT_NE(nullptr, kept.pTexture);
        IGLTexture2* old = kept.pTexture;
        const unsigned int name = NameOf(kept);
        manager->ReleaseExternalContext(context);
        ASSERT_TRUE(manager->FinishUsingExternalContext(hostContext));
        EXPECT_TRUE(manager->vExternalContexts.empty());
        ASSERT_EQ(1u, manager->vTextures.size());

        if (handBackBeforeReuse) manager->FreeTexture(kept);
        auto* again = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
        ASSERT_NE(nullptr, again);
        if (!handBackBeforeReuse) manager->FreeTexture(kept);
        EXPECT_EQ(nullptr, kept.pTexture);
        TextureParams next = Texture(again, "", 8, 8);
        EXPECT_EQ(old, next.pTexture) << "the idle texture of the context was not reused";
        EXPECT_EQ(GL_TRUE, gl.IsTexture(NameOf(next)));
        manager->FreeTexture(next);
        manager->ReleaseExternalContext(again);

        EXPECT_TRUE(manager->vExternalContexts.empty());
        EXPECT_TRUE(manager->vTextures.empty());
        EXPECT_EQ(GL_FALSE, gl.IsTexture(name)) << "the texture outlived its record in its living context";
    }
}

// Fault: a creation with no context current made a texture wrapper without a GL object,
// and a hand-back with no context current left a GL texture behind after the manager's
// last Release. Now nothing is created, and the object handed back is freed later in its
// own context.
TEST_F(ThreadsTest, CreationAndHandBackWithNoContextCurrent) {
    GLContextHolder* shared = Shared();
    TextureParams texture = Texture(shared, "", 8, 8);
    const unsigned int name = NameOf(texture);
    ASSERT_NE(0u, name);
    CGLSetCurrentContext(nullptr);

    interposer->ResetCounts();
    TextureParams none = Texture(shared, "", 8, 8);
    EXPECT_EQ(nullptr, none.pTexture);
    EXPECT_EQ(0u, interposer->Calls("glGenTextures"));
    EXPECT_EQ(1u, manager->vTextures.size());
    manager->FreeTexture(texture);
    manager->ReleaseSharedContext(shared);
    EXPECT_EQ(nullptr, CGLGetCurrentContext());

    manager->AddRef();
    EXPECT_EQ(0ul, manager->Release());
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vSharedContexts.empty());
    EXPECT_EQ(nullptr, CGLGetCurrentContext());
    ASSERT_TRUE(host->MakeCurrent());
    EXPECT_EQ(GL_FALSE, gl.IsTexture(name)) << "the texture outlived the manager's last Release";
}

// Fault: ReleaseSharedContext of a wrapper that Free had already destroyed followed the
// pointer before looking it up and read freed memory (the sanitizer build sees it). A
// pointer is looked up first; a stale one gets the "Context was not released" record and
// touches nothing.
TEST_F(ThreadsTest, ReleaseOfAWrapperThatFreeDestroyed) {
    GLContextHolder* context = Private();
    manager->ReleaseSharedContext(context);
    manager->AddRef();
    ASSERT_EQ(0ul, manager->Release());
    ASSERT_TRUE(manager->vContexts.empty());

    CaptureLog();
    interposer->ResetCounts();
    manager->ReleaseSharedContext(context);
    manager->ReleaseSharedContext(nullptr);
    EXPECT_EQ(0u, interposer->TotalCalls());
    const std::string log = LogText();
    const std::string record = "Context was not released";
    const size_t first = log.find(record);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(record, first + 1)) << log;
}

// Guards against a clearing on a thread whose current context the host made through EGL
// without wrapping it: the walk could not make that context current again, and ended by
// making none current, taking the host's context away. It now switches nowhere there;
// the records of other contexts wait for a pass in their own context.
TEST_F(ThreadsTest, ClearingLeavesAnUnwrappedHostContextCurrent) {
    GLContextHolder* other = Private();
    TextureParams texture = Texture(other, "aged", 8, 8);
    const unsigned int name = NameOf(texture);
    manager->ReleaseSharedContext(other);

    EGLDisplay display = CGLGetEGLDisplay();
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, attributes, &config, 1, &count) && count == 1);
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    EGLContext unwrapped = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(EGL_NO_CONTEXT, unwrapped);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, unwrapped));

    GantryTestSetClockOffset(int64_t(61000) * 1000000);
    manager->FreeTexture(texture);
    EXPECT_EQ(unwrapped, eglGetCurrentContext()) << "the host's own context was taken away";
    EXPECT_EQ(1u, manager->vTextures.size());

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, unwrapped);
    ASSERT_EQ(kCGLNoError, CGLSetCurrentContext(other->GetContext().cglContext));
    manager->ClearUnusedResources(other);
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_EQ(GL_FALSE, gl.IsTexture(name));
}

// Guards against a hand-back on a thread where the object's context is not current
// sending its GL work (detaching the texture from the framebuffer bound in its context)
// to the context that is current there, with dynamic logging off (the shadow alone says a
// detach is due) and on (reading the shadow checks it in GL). The record goes idle all
// the same, and the context's own release detaches it later.
TEST_F(ThreadsTest, HandBackOfABoundRenderTargetFromAnotherThread) {
    GLContextHolder* context = Private();
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging on" : "logging off");
        TextureParams target = Texture(context, "", 8, 8);
        ASSERT_TRUE(manager->SetRenderTarget(context, &target, 0, false, false));
        GLTexture* object = static_cast<GLTexture*>(target.pTexture);
        if (logging) CaptureLog();
        std::thread([&] {
            ASSERT_TRUE(host->MakeCurrent());
            interposer->ResetCounts();
            manager->FreeTexture(target);
            EXPECT_EQ(0u, interposer->TotalCalls()) << "GL work went to the host's context";
            CGLSetCurrentContext(nullptr);
        }).join();
        EXPECT_EQ(nullptr, target.pTexture);
        for (const TextureData& record : manager->vTextures) {
            if (record.pObject == object) {
                EXPECT_EQ(0, record.nRef);
            }
        }
        manager->SetRenderTarget(context, nullptr, 0, false, false);
    }
    manager->ReleaseSharedContext(context);
}
