// Contexts: EGL contexts on the process display (or a host's display for a
// wrapped context), made current per thread, surfaceless unless a wrapped host
// context brought its own surfaces.

#include "CGLObjects.h"
#include "CurrentContexts.h"
#include "CurrentEGLContext.h"
#include "EGLDisplay.h"
#include "HandleRegistry.h"

#include <EGL/eglext.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

using gantry::platform::ProcessRegistry;

namespace gantry::platform {
namespace {

using ContextRegistry = HandleRegistry<_CGLContextObject>;
using FormatRegistry = HandleRegistry<_CGLPixelFormatObject>;

ContextRegistry& Contexts() {
    return ProcessRegistry<_CGLContextObject>();
}
FormatRegistry& Formats() {
    return ProcessRegistry<_CGLPixelFormatObject>();
}

CGLError ErrorFromEGL(EGLint error) {
    switch (error) {
    case EGL_BAD_ACCESS:
        return kCGLBadState;
    case EGL_BAD_ALLOC:
        return kCGLBadAlloc;
    case EGL_BAD_DISPLAY:
    case EGL_NOT_INITIALIZED:
        return kCGLBadDisplay;
    case EGL_BAD_CONFIG:
        return kCGLBadPixelFormat;
    case EGL_BAD_MATCH:
        return kCGLBadMatch;
    case EGL_BAD_ATTRIBUTE:
        return kCGLBadAttribute;
    case EGL_BAD_SURFACE:
    case EGL_BAD_NATIVE_WINDOW:
    case EGL_BAD_NATIVE_PIXMAP:
        return kCGLBadDrawable;
    default:
        return kCGLBadContext;
    }
}

bool ReleaseCurrent(EGLDisplay display) {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

// The context object the calling thread last made current (or that answered for EGL's
// current context last), with its EGL context. Which thread has which EGL context is kept
// by CurrentContexts.
struct RememberedCurrent {
    CGLContextObj handle = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    // DestroyedContexts() read before the handle was found alive: the handle is trusted
    // without a look-up while no context object has gone since.
    uint64_t destroyed = 0;
};
thread_local RememberedCurrent tCurrent;

void Remember(CGLContextObj handle, EGLContext context, uint64_t destroyed) {
    tCurrent = RememberedCurrent{handle, context, destroyed};
}

void Forget() {
    tCurrent = RememberedCurrent{};
}

// The remembered handle is alive and names the EGL context current here now.
bool RememberedIsCurrent(EGLContext current) {
    return tCurrent.handle && current != EGL_NO_CONTEXT && tCurrent.context == current &&
           tCurrent.destroyed == DestroyedContexts();
}

// Compatibility-profile attributes where the display can take them. Without a
// version, Mesa gives the highest compatibility version it has.
EGLContext CreateEGLContext(EGLDisplay display, EGLConfig config, EGLContext share) {
    EGLint major = 0;
    EGLint minor = 0;
    const char* version = eglQueryString(display, EGL_VERSION);
    if (version) sscanf(version, "%d.%d", &major, &minor);
    const bool canAskProfile =
        DisplayHasExtension(display, "EGL_KHR_create_context") || major > 1 || (major == 1 && minor >= 5);
    if (canAskProfile) {
        const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, share, compatibility);
        if (context != EGL_NO_CONTEXT) return context;
    }
    return eglCreateContext(display, config, share, nullptr);
}

// The config of a new context: the format's own when it lives on the same
// display, else the best one for the format's request on that display.
EGLConfig ConfigFor(const _CGLPixelFormatObject& format, EGLDisplay display) {
    if (format.config && format.display == display) return format.config;
    return ChooseConfig(display, format.request);
}

// The pixel format describing a host context's config (a request of nothing:
// a config chosen again fits any share partner on the host's display).
CGLPixelFormatObj FormatForHostContext(EGLDisplay display, EGLContext context) {
    EGLint configId = 0;
    eglQueryContext(display, context, EGL_CONFIG_ID, &configId);
    EGLConfig config = nullptr;
    if (configId > 0) {
        const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, byId, &config, 1, &count) || count != 1) config = nullptr;
    }
    return RegisterPixelFormat(display, config, PixelFormatRequest());
}

} // namespace
} // namespace gantry::platform

using namespace gantry::platform;

extern "C" {

CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx) {
    if (!ctx) return kCGLBadAddress;
    *ctx = nullptr;
    auto format = Formats().Find(pix);
    if (!format) return kCGLBadPixelFormat;
    std::shared_ptr<_CGLContextObject> partner;
    if (share) {
        partner = Contexts().Find(share);
        if (!partner) return kCGLBadContext;
    }

    // A shared context must live on its partner's display.
    EGLDisplay display = partner ? partner->display : ProcessDisplay();
    if (display == EGL_NO_DISPLAY) return kCGLBadDisplay;
    EGLConfig config = ConfigFor(*format, display);
    if (!config) return kCGLBadPixelFormat;

    EnsureDesktopGLAPI();
    EGLContext context = CreateEGLContext(display, config, partner ? partner->context : EGL_NO_CONTEXT);
    if (context == EGL_NO_CONTEXT) return ErrorFromEGL(eglGetError());
    if (!Formats().Retain(pix)) {
        // The format was released by another thread meanwhile.
        eglDestroyContext(display, context);
        return kCGLBadPixelFormat;
    }

    auto object = std::make_shared<_CGLContextObject>();
    object->display = display;
    object->context = context;
    object->pixelFormat = pix;
    object->ownsContext = true;
    *ctx = Contexts().Add(std::move(object));
    return kCGLNoError;
}

CGLError CGLWrapEGLContext(void* eglDisplay, void* eglContext, void* drawSurface, void* readSurface,
                           CGLContextObj* ctx) {
    if (!ctx) return kCGLBadAddress;
    *ctx = nullptr;
    if (!eglDisplay) return kCGLBadDisplay;
    if (!eglContext) return kCGLBadContext;

    // EGL checks both handles for us without dereferencing them.
    EGLint clientType = 0;
    if (!eglQueryContext(eglDisplay, eglContext, EGL_CONTEXT_CLIENT_TYPE, &clientType))
        return ErrorFromEGL(eglGetError());
    if (clientType != EGL_OPENGL_API) return kCGLBadContext;

    auto object = std::make_shared<_CGLContextObject>();
    object->display = eglDisplay;
    object->context = eglContext;
    object->draw = drawSurface ? drawSurface : EGL_NO_SURFACE;
    object->read = readSurface ? readSurface : object->draw;
    object->pixelFormat = FormatForHostContext(eglDisplay, eglContext);
    object->ownsContext = false;
    *ctx = Contexts().Add(std::move(object));
    return kCGLNoError;
}

CGLError CGLDestroyContext(CGLContextObj ctx) {
    auto object = Contexts().Remove(ctx);
    if (!object) return kCGLBadContext;
    CountContextDestroyed();
    EnsureDesktopGLAPIOnce();
    if (eglGetCurrentContext() == object->context) ReleaseCurrent(object->display);
    SettleCurrentContext(eglGetCurrentContext());
    if (tCurrent.handle == ctx) Forget();
    // EGL defers the destruction of a context that is current on another thread until
    // that thread releases it; the claim stays with that thread until then.
    if (object->ownsContext) eglDestroyContext(object->display, object->context);
    bool found = false;
    Formats().Release(object->pixelFormat, &found);
    return kCGLNoError;
}

CGLError CGLSetCurrentContext(CGLContextObj ctx) {
    EnsureDesktopGLAPIOnce();
    // What the host made current through EGL itself since the last call counts too.
    const EGLContext before = CurrentEGLContext();
    // Whatever happens next, EGL's answer changes or is asked again.
    ForgetCurrentEGLContext();
    SettleCurrentContext(before);
    if (!ctx) {
        // Release whatever context EGL has current on this thread, ours or not. The claim
        // goes only once EGL has let the context go.
        CGLError result = kCGLNoError;
        if (before != EGL_NO_CONTEXT) {
            EGLDisplay display = eglGetCurrentDisplay();
            if (display != EGL_NO_DISPLAY && !ReleaseCurrent(display)) result = ErrorFromEGL(eglGetError());
            SettleCurrentContext(result == kCGLNoError ? EGL_NO_CONTEXT : eglGetCurrentContext());
        }
        if (result == kCGLNoError) Forget();
        return result;
    }
    const uint64_t destroyed = DestroyedContexts();
    auto object = Contexts().Find(ctx);
    if (!object) return kCGLBadContext;
    // A context current on another thread is refused before EGL sees it: a make-current
    // that races the other thread's release can break the context inside the driver.
    if (!ClaimCurrentContext(object->context)) return kCGLBadState;
    const bool made =
        eglMakeCurrent(object->display, object->draw, object->read, object->context) == EGL_TRUE;
    const CGLError result = made ? kCGLNoError : ErrorFromEGL(eglGetError());
    SettleCurrentContext(made ? object->context : eglGetCurrentContext(), made);
    if (made) Remember(ctx, object->context, destroyed);
    return result;
}

CGLContextObj CGLGetCurrentContext(void) {
    EnsureDesktopGLAPIOnce();
    const EGLContext current = CurrentEGLContext();
    SettleCurrentContext(current);
    if (current == EGL_NO_CONTEXT) {
        Forget();
        return nullptr;
    }
    if (RememberedIsCurrent(current)) return tCurrent.handle;
    const uint64_t destroyed = DestroyedContexts();
    auto recorded = Contexts().Find(tCurrent.handle);
    if (recorded && recorded->context == current) {
        Remember(tCurrent.handle, current, destroyed);
        return tCurrent.handle;
    }
    // Made current behind our back (by the host through EGL, or our record's object was
    // destroyed): answer with a live wrapper of that EGL context.
    CGLContextObj handle = Contexts().FindHandleIf(
        [current](const _CGLContextObject& candidate) { return candidate.context == current; });
    if (handle)
        Remember(handle, current, destroyed);
    else
        Forget();
    return handle;
}

namespace {

int IsCurrentGiven(CGLContextObj ctx, EGLContext current) {
    if (current == EGL_NO_CONTEXT) return 0;
    if (ctx == tCurrent.handle && RememberedIsCurrent(current)) return 1;
    auto object = Contexts().Find(ctx);
    return object && object->context == current ? 1 : 0;
}

} // namespace

int CGLIsContextCurrent(CGLContextObj ctx) {
    if (!ctx) return 0;
    EnsureDesktopGLAPIOnce();
    if (IsCurrentGiven(ctx, CurrentEGLContext())) return 1;
    // A refusal follows a "no": EGL itself is asked before it is given, so that no
    // remembered answer can keep refusing a context that is current.
    ForgetCurrentEGLContext();
    return IsCurrentGiven(ctx, CurrentEGLContext());
}

CGLPixelFormatObj CGLGetPixelFormat(CGLContextObj ctx) {
    auto object = Contexts().Find(ctx);
    return object ? object->pixelFormat : nullptr;
}

void* CGLGetEGLDisplay(void) {
    EGLDisplay display = ProcessDisplay();
    return display == EGL_NO_DISPLAY ? nullptr : display;
}

void* CGLGetEGLContext(CGLContextObj ctx) {
    auto object = Contexts().Find(ctx);
    return object ? object->context : nullptr;
}

const char* CGLErrorString(CGLError error) {
    switch (error) {
    case kCGLNoError:
        return "no error";
    case kCGLBadAttribute:
        return "invalid pixel format attribute";
    case kCGLBadProperty:
        return "invalid renderer property";
    case kCGLBadPixelFormat:
        return "invalid pixel format";
    case kCGLBadContext:
        return "invalid context";
    case kCGLBadDrawable:
        return "invalid drawable";
    case kCGLBadDisplay:
        return "invalid display";
    case kCGLBadMatch:
        return "invalid share context";
    case kCGLBadValue:
        return "invalid numerical value";
    case kCGLBadState:
        return "invalid context state";
    case kCGLBadAddress:
        return "invalid pointer";
    case kCGLBadAlloc:
        return "out of memory";
    default:
        return "unknown error";
    }
}

} // extern "C"
