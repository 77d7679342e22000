// One thread per context at a time: the platform library refuses a context that another
// thread has current before EGL sees the request, and its record of who has what current
// stays true through hand-overs, failed switches and contexts made current through EGL.

#include <GantryPlatform/CGL.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "PlatformContext.h"

using platform_test::Context;

namespace {

// A little GL work that reaches the driver's framebuffer state; on a context broken by a
// racing make-current the first bind crashes.
bool WorkInCurrentContext() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    return name != 0 && glGetError() == GL_NO_ERROR;
}

// Runs `body` on a new thread and waits for it.
template <class Body> void OnOtherThread(Body body) {
    std::thread(body).join();
}

} // namespace

// Guards against a busy context handed to a second thread, against the refused thread
// losing its own current context, and against a claim that outlives its release.
TEST(CGLThreads, ContextCurrentElsewhereIsRefusedBeforeEGLSeesIt) {
    Context busy;
    Context own;
    ASSERT_TRUE(busy.get() && own.get());
    ASSERT_EQ(CGLSetCurrentContext(busy.get()), kCGLNoError);

    CGLError refused = kCGLNoError;
    CGLContextObj currentAfterRefusal = nullptr;
    void* eglCurrentAfterRefusal = nullptr;
    CGLError afterRelease = kCGLBadState;
    std::atomic<bool> refusedDone{false};
    std::atomic<bool> released{false};
    std::thread other([&] {
        EXPECT_EQ(CGLSetCurrentContext(own.get()), kCGLNoError);
        refused = CGLSetCurrentContext(busy.get());
        currentAfterRefusal = CGLGetCurrentContext();
        eglCurrentAfterRefusal = eglGetCurrentContext();
        refusedDone = true;
        while (!released)
            std::this_thread::yield();
        afterRelease = CGLSetCurrentContext(busy.get());
        CGLSetCurrentContext(nullptr);
    });
    while (!refusedDone)
        std::this_thread::yield();
    EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    released = true;
    other.join();

    EXPECT_EQ(refused, kCGLBadState);
    EXPECT_EQ(currentAfterRefusal, own.get());
    EXPECT_EQ(eglCurrentAfterRefusal, CGLGetEGLContext(own.get()));
    EXPECT_EQ(afterRelease, kCGLNoError) << "the context stayed claimed after its release";
}

// Guards against Mesa's race between a release and another thread's make-current: two
// threads take one context in turn as fast as they can, a few thousand times. Every
// attempt either succeeds or is refused with kCGLBadState; the work in the context never
// fails or crashes.
TEST(CGLThreads, OneContextTakenInTurnByTwoThreads) {
    Context context;
    ASSERT_TRUE(context.get());
    constexpr int kTurnsEach = 1500;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<int> unexpected{0};
    std::atomic<int> badWork{0};
    int turns[2] = {0, 0};
    auto takeTurns = [&](int thread) {
        while (turns[thread] < kTurnsEach && std::chrono::steady_clock::now() < deadline) {
            const CGLError error = CGLSetCurrentContext(context.get());
            if (error == kCGLBadState) continue;
            if (error != kCGLNoError) {
                unexpected++;
                continue;
            }
            if (CGLGetCurrentContext() != context.get() || !WorkInCurrentContext()) badWork++;
            if (CGLSetCurrentContext(nullptr) != kCGLNoError) unexpected++;
            turns[thread]++;
        }
    };
    std::thread first(takeTurns, 0);
    std::thread second(takeTurns, 1);
    first.join();
    second.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(badWork.load(), 0);
    EXPECT_GT(turns[0], 0);
    EXPECT_GT(turns[1], 0);
}

// Guards against a failed make-current leaving its claim behind (the context would be
// refused everywhere for good) or changing the thread's record.
TEST(CGLThreads, FailedSwitchKeepsTheRecordTrue) {
    EGLDisplay display = CGLGetEGLDisplay();
    Context own;
    Context target;
    ASSERT_TRUE(display && own.get() && target.get());
    // A wrapper of the target's EGL context with a draw surface EGL does not know.
    CGLContextObj broken = nullptr;
    ASSERT_EQ(CGLWrapEGLContext(display, CGLGetEGLContext(target.get()), reinterpret_cast<void*>(0x1000),
                                nullptr, &broken),
              kCGLNoError);

    ASSERT_EQ(CGLSetCurrentContext(own.get()), kCGLNoError);
    EXPECT_NE(CGLSetCurrentContext(broken), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), own.get());
    EXPECT_EQ(eglGetCurrentContext(), CGLGetEGLContext(own.get()));

    CGLError onOther = kCGLBadState;
    OnOtherThread([&] {
        onOther = CGLSetCurrentContext(target.get());
        CGLSetCurrentContext(nullptr);
    });
    EXPECT_EQ(onOther, kCGLNoError);
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(broken);
}

// Guards against the record going wrong for a host that switches through EGL itself: once
// the host's thread has called in, its context is refused elsewhere, and its release
// through EGL frees the context for other threads again (no stale claim).
TEST(CGLThreads, ContextMadeCurrentThroughEGLIsKnownOnceItsThreadCallsIn) {
    EGLDisplay display = CGLGetEGLDisplay();
    Context context;
    ASSERT_TRUE(display && context.get());
    EGLContext egl = static_cast<EGLContext>(CGLGetEGLContext(context.get()));
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl));
    EXPECT_EQ(CGLGetCurrentContext(), context.get());

    CGLError whileHeld = kCGLNoError;
    OnOtherThread([&] { whileHeld = CGLSetCurrentContext(context.get()); });
    EXPECT_EQ(whileHeld, kCGLBadState);

    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    CGLError afterRelease = kCGLBadState;
    OnOtherThread([&] {
        afterRelease = CGLSetCurrentContext(context.get());
        CGLSetCurrentContext(nullptr);
    });
    EXPECT_EQ(afterRelease, kCGLNoError);
}

// Guards against the quick answers about the calling thread's context going stale: a
// context made current through EGL, or through another wrapper of the same EGL context,
// counts as current; a handle destroyed on another thread while its EGL context stays
// current here is neither current nor the current context any more.
TEST(CGLThreads, IsContextCurrentFollowsEGLAndDestroyedHandles) {
    EGLDisplay display = CGLGetEGLDisplay();
    Context context;
    ASSERT_TRUE(display && context.get());
    EGLContext egl = static_cast<EGLContext>(CGLGetEGLContext(context.get()));
    CGLContextObj first = nullptr;
    CGLContextObj second = nullptr;
    ASSERT_EQ(CGLWrapEGLContext(display, egl, nullptr, nullptr, &first), kCGLNoError);
    ASSERT_EQ(CGLWrapEGLContext(display, egl, nullptr, nullptr, &second), kCGLNoError);

    EXPECT_EQ(CGLIsContextCurrent(context.get()), 0);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl));
    EXPECT_EQ(CGLIsContextCurrent(context.get()), 1) << "made current through EGL itself";
    ASSERT_EQ(CGLSetCurrentContext(first), kCGLNoError);
    EXPECT_EQ(CGLIsContextCurrent(first), 1);
    EXPECT_EQ(CGLIsContextCurrent(second), 1) << "another wrapper of the same EGL context";
    EXPECT_EQ(CGLGetCurrentContext(), first);

    int onOther = -1;
    OnOtherThread([&] {
        onOther = CGLIsContextCurrent(first);
        CGLDestroyContext(first);
    });
    EXPECT_EQ(onOther, 0);
    EXPECT_EQ(eglGetCurrentContext(), egl);
    EXPECT_EQ(CGLIsContextCurrent(first), 0) << "a destroyed handle answered as current";
    const CGLContextObj now = CGLGetCurrentContext();
    EXPECT_NE(now, first);
    EXPECT_TRUE(now == second || now == context.get());
    EXPECT_EQ(CGLIsContextCurrent(nullptr), 0);
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(second);
}

// Guards against a remembered answer about the calling thread's context outliving a switch
// made through EGL itself: after each switch below, made without the platform library
// seeing it, both questions answer for what EGL has current now, whatever was asked before.
TEST(CGLThreads, AnswersFollowEverySwitchMadeThroughEGL) {
    EGLDisplay display = CGLGetEGLDisplay();
    Context first;
    Context second;
    ASSERT_TRUE(display && first.get() && second.get());
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    ASSERT_TRUE(eglChooseConfig(display, configAttributes, &config, 1, &count) && count == 1);
    EGLContext unwrapped = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(unwrapped, EGL_NO_CONTEXT);
    auto egl = [](const Context& context) { return static_cast<EGLContext>(CGLGetEGLContext(context.get())); };

    struct Step {
        const char* what;
        EGLContext makeCurrent; // through EGL
        CGLContextObj expected; // CGLGetCurrentContext, and the only one of the two current
    };
    const Step steps[] = {
        {"the second context", egl(second), second.get()},
        {"nothing", EGL_NO_CONTEXT, nullptr},
        {"the first context", egl(first), first.get()},
        {"an EGL context without a wrapper", unwrapped, nullptr},
        {"the second context again", egl(second), second.get()},
    };
    ASSERT_EQ(CGLSetCurrentContext(first.get()), kCGLNoError);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Asked twice before the switch, so that any answer the library keeps is warm.
        CGLGetCurrentContext();
        CGLIsContextCurrent(first.get());
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, step.makeCurrent));
        EXPECT_EQ(CGLGetCurrentContext(), step.expected);
        EXPECT_EQ(CGLIsContextCurrent(first.get()), step.expected == first.get() ? 1 : 0);
        EXPECT_EQ(CGLIsContextCurrent(second.get()), step.expected == second.get() ? 1 : 0);
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_TRUE(eglDestroyContext(display, unwrapped));
}

// Guards against a child of fork trusting the answer its parent remembered: EGL's record
// of current contexts starts empty in the child, and the platform library's answer must
// agree with it.
TEST(CGLThreads, ChildOfForkAsksEGLAgain) {
    Context context;
    ASSERT_TRUE(context.get());
    ASSERT_EQ(CGLSetCurrentContext(context.get()), kCGLNoError);
    ASSERT_EQ(CGLIsContextCurrent(context.get()), 1);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Exit status: 0 when the two answers agree.
        const bool eglHasIt = eglGetCurrentContext() == CGLGetEGLContext(context.get());
        _exit(CGLIsContextCurrent(context.get()) == (eglHasIt ? 1 : 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(CGLIsContextCurrent(context.get()), 1) << "the parent keeps its context";
    CGLSetCurrentContext(nullptr);
}
