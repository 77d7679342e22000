// Contexts over EGL: sharing, per-thread current contexts, wrapped host
// contexts and the refusal of bad handles.

#include <GantryPlatform/CGL.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "PlatformContext.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

using platform_test::Context;

namespace {

// Makes a texture object exist in the current context (a name only becomes a
// texture once bound).
GLuint MakeTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
    return name;
}

// A context and a pixel format that were valid once and are gone now.
struct DeadHandles {
    CGLContextObj context = nullptr;
    CGLPixelFormatObj format = nullptr;
};

DeadHandles MakeDeadHandles() {
    DeadHandles dead;
    const CGLPixelFormatAttribute attributes[] = {0};
    int count = 0;
    CGLChoosePixelFormat(attributes, &dead.format, &count);
    CGLCreateContext(dead.format, nullptr, &dead.context);
    CGLDestroyContext(dead.context);
    CGLReleasePixelFormat(dead.format);
    return dead;
}

} // namespace

// Guards against contexts that claim to share but get separate object spaces.
TEST(CGLContext, SharedContextSeesTexturesOfItsPartnerAndUnsharedDoesNot) {
    Context a;
    Context b(a.get());
    Context unrelated;
    ASSERT_TRUE(a.get() && b.get() && unrelated.get());

    ASSERT_EQ(CGLSetCurrentContext(a.get()), kCGLNoError);
    const GLuint name = MakeTexture();
    ASSERT_TRUE(glIsTexture(name));

    ASSERT_EQ(CGLSetCurrentContext(b.get()), kCGLNoError);
    EXPECT_TRUE(glIsTexture(name)) << "texture made in A is not visible in its share partner B";
    const GLuint fromB = MakeTexture();

    ASSERT_EQ(CGLSetCurrentContext(unrelated.get()), kCGLNoError);
    EXPECT_FALSE(glIsTexture(name)) << "a context created without sharing sees A's objects";

    ASSERT_EQ(CGLSetCurrentContext(a.get()), kCGLNoError);
    EXPECT_TRUE(glIsTexture(fromB));
    CGLSetCurrentContext(nullptr);
}

// Guards against a core-profile context, in which the library's fixed-function
// and legacy queries fail.
TEST(CGLContext, ContextIsDesktopGLCompatibilityProfile) {
    Context context;
    ASSERT_EQ(CGLSetCurrentContext(context.get()), kCGLNoError);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.find("OpenGL ES"), std::string::npos) << version;
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 3 || (major == 3 && minor >= 2)) { // profiles exist from 3.2 on
        GLint profile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        EXPECT_NE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0) << version;
    }
    glMatrixMode(GL_MODELVIEW); // fixed function exists only in compatibility
    glPushMatrix();
    glPopMatrix();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    CGLSetCurrentContext(nullptr);
}

// Guards against a process-wide current context: switching on one thread
// must not change another thread's, and a context current elsewhere is refused.
TEST(CGLContext, CurrentContextBelongsToTheCallingThread) {
    Context a;
    Context b;
    ASSERT_EQ(CGLSetCurrentContext(a.get()), kCGLNoError);

    CGLContextObj seenOnThreadBeforeSet = a.get();
    CGLContextObj seenOnThreadAfterSet = nullptr;
    CGLError makeBusyContextCurrent = kCGLNoError;
    std::thread([&] {
        seenOnThreadBeforeSet = CGLGetCurrentContext();
        makeBusyContextCurrent = CGLSetCurrentContext(a.get());
        CGLSetCurrentContext(b.get());
        seenOnThreadAfterSet = CGLGetCurrentContext();
        CGLSetCurrentContext(nullptr);
    }).join();

    EXPECT_EQ(seenOnThreadBeforeSet, nullptr);
    EXPECT_EQ(makeBusyContextCurrent, kCGLBadState);
    EXPECT_EQ(seenOnThreadAfterSet, b.get());
    EXPECT_EQ(CGLGetCurrentContext(), a.get());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    CGLSetCurrentContext(nullptr);
}

// Guards against a context left bound for ever to a thread that ended while
// it was current (EGL keeps it there unless someone releases it).
TEST(CGLContext, ContextLeftCurrentByAnEndedThreadCanBeUsedElsewhere) {
    Context context;
    CGLError onThread = kCGLBadContext;
    std::thread([&] { onThread = CGLSetCurrentContext(context.get()); }).join();
    ASSERT_EQ(onThread, kCGLNoError);
    EXPECT_EQ(CGLSetCurrentContext(context.get()), kCGLNoError);
    CGLSetCurrentContext(nullptr);
}

// Guards against "no context" leaving the old one current (the end of a
// context-use bracket relies on it).
TEST(CGLContext, NullMakesNoContextCurrent) {
    Context context;
    ASSERT_EQ(CGLSetCurrentContext(context.get()), kCGLNoError);
    ASSERT_EQ(CGLGetCurrentContext(), context.get());
    EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError) << "releasing twice must be harmless";
}

// Guards against destroying the calling thread's current context leaving a
// dangling current record (and EGL still bound to it).
TEST(CGLContext, DestroyingTheCurrentContextReleasesItFirst) {
    Context keep;
    CGLContextObj doomed = nullptr;
    {
        const CGLPixelFormatAttribute attributes[] = {0};
        CGLPixelFormatObj format = nullptr;
        int count = 0;
        ASSERT_EQ(CGLChoosePixelFormat(attributes, &format, &count), kCGLNoError);
        ASSERT_EQ(CGLCreateContext(format, keep.get(), &doomed), kCGLNoError);
        // The context holds its own reference to the format.
        ASSERT_EQ(CGLReleasePixelFormat(format), kCGLNoError);
        EXPECT_EQ(CGLGetPixelFormat(doomed), format);
    }
    ASSERT_EQ(CGLSetCurrentContext(doomed), kCGLNoError);
    EXPECT_EQ(CGLDestroyContext(doomed), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(CGLSetCurrentContext(keep.get()), kCGLNoError);
    CGLSetCurrentContext(nullptr);
}

// Guards against crashes or false success on null, destroyed and foreign
// handles and null out-pointers.
TEST(CGLContext, BadHandlesGiveErrorCodes) {
    const DeadHandles dead = MakeDeadHandles();
    ASSERT_NE(dead.context, nullptr);
    Context live;
    CGLPixelFormatObj liveFormat = CGLGetPixelFormat(live.get());
    ASSERT_NE(liveFormat, nullptr);
    auto* foreign = reinterpret_cast<CGLContextObj>(&live); // never a context
    CGLContextObj out = reinterpret_cast<CGLContextObj>(&live);

    struct Case {
        const char* what;
        std::function<CGLError()> call;
        CGLError expected;
    };
    const std::vector<Case> cases = {
        {"set destroyed", [&] { return CGLSetCurrentContext(dead.context); }, kCGLBadContext},
        {"set foreign", [&] { return CGLSetCurrentContext(foreign); }, kCGLBadContext},
        {"destroy null", [&] { return CGLDestroyContext(nullptr); }, kCGLBadContext},
        {"destroy twice", [&] { return CGLDestroyContext(dead.context); }, kCGLBadContext},
        {"create null format", [&] { return CGLCreateContext(nullptr, nullptr, &out); }, kCGLBadPixelFormat},
        {"create released format", [&] { return CGLCreateContext(dead.format, nullptr, &out); },
         kCGLBadPixelFormat},
        {"create sharing destroyed", [&] { return CGLCreateContext(liveFormat, dead.context, &out); },
         kCGLBadContext},
        {"create null out", [&] { return CGLCreateContext(liveFormat, nullptr, nullptr); }, kCGLBadAddress},
        {"release null format", [&] { return CGLReleasePixelFormat(nullptr); }, kCGLBadPixelFormat},
        {"release twice", [&] { return CGLReleasePixelFormat(dead.format); }, kCGLBadPixelFormat},
        {"wrap null out", [&] { return CGLWrapEGLContext(CGLGetEGLDisplay(), &out, 0, 0, nullptr); },
         kCGLBadAddress},
        {"wrap null display", [&] { return CGLWrapEGLContext(nullptr, &out, 0, 0, &out); }, kCGLBadDisplay},
        {"wrap null context", [&] { return CGLWrapEGLContext(CGLGetEGLDisplay(), 0, 0, 0, &out); },
         kCGLBadContext},
        {"wrap foreign context", [&] { return CGLWrapEGLContext(CGLGetEGLDisplay(), &out, 0, 0, &out); },
         kCGLBadContext},
    };
    for (const Case& c : cases) {
        out = reinterpret_cast<CGLContextObj>(&live);
        EXPECT_EQ(c.call(), c.expected) << c.what;
        if (c.expected != kCGLBadAddress && std::string(c.what).rfind("create", 0) == 0) {
            EXPECT_EQ(out, nullptr) << c.what << ": failed creation must not leave a handle";
        }
    }
    EXPECT_EQ(CGLGetPixelFormat(dead.context), nullptr);
    EXPECT_EQ(CGLGetPixelFormat(nullptr), nullptr);
    EXPECT_EQ(CGLGetEGLContext(dead.context), nullptr);
    EXPECT_EQ(CGLRetainPixelFormat(dead.format), nullptr);
    EXPECT_STRNE(CGLErrorString(12345), "");
}

// Guards against a wrapper that destroys the host's EGL context, or that is
// not recognised when the host made its context current through EGL itself.
TEST(CGLContext, WrappedHostContextRoundTrip) {
    EGLDisplay display = CGLGetEGLDisplay();
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, configAttributes, &config, 1, &count) && count == 1);
    EGLContext hostEGL = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(hostEGL, EGL_NO_CONTEXT);

    CGLContextObj wrapper = nullptr;
    ASSERT_EQ(CGLWrapEGLContext(display, hostEGL, nullptr, nullptr, &wrapper), kCGLNoError);
    EXPECT_EQ(CGLGetEGLContext(wrapper), hostEGL);
    ASSERT_NE(CGLGetPixelFormat(wrapper), nullptr);

    // The host's own eglMakeCurrent is seen through the wrapper.
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, hostEGL));
    EXPECT_EQ(CGLGetCurrentContext(), wrapper);
    const GLuint name = MakeTexture();

    // A context made from the host's format and shared with it sees its objects.
    CGLContextObj shared = nullptr;
    ASSERT_EQ(CGLCreateContext(CGLGetPixelFormat(wrapper), wrapper, &shared), kCGLNoError);
    ASSERT_EQ(CGLSetCurrentContext(shared), kCGLNoError);
    EXPECT_TRUE(glIsTexture(name));
    ASSERT_EQ(CGLSetCurrentContext(wrapper), kCGLNoError);
    EXPECT_EQ(eglGetCurrentContext(), hostEGL);

    // Destroying the wrapper leaves the host's context current and working.
    EXPECT_EQ(CGLDestroyContext(wrapper), kCGLNoError);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, hostEGL));
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "no wrapper is left for the host's context";

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_EQ(CGLDestroyContext(shared), kCGLNoError);
    EXPECT_TRUE(eglDestroyContext(display, hostEGL));
}
