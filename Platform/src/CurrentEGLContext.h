// The EGL context current on the calling thread, without an EGL call where the driver
// can vouch that nothing changed.
//
// libglvnd turns every EGL call into a getpid system call and a pass through a
// process-wide mutex, so asking eglGetCurrentContext on every operation costs about
// 0.2 us and makes threads take turns. Mesa keeps the calling thread's current GL context
// in its dispatch layer (libglapi's _glapi_get_context), and any make-current on the
// thread changes it, whoever makes it: EGL, the host's toolkit, or a switch to another
// vendor, which makes Mesa's context lose current first. So EGL's answer is remembered
// per thread with that pointer and with the count of destroyed context objects, and EGL
// is asked again whenever either has moved, when the pointer is null, or where the
// driver has no such layer.
#pragma once

#include <EGL/egl.h>

#include <cstdint>

namespace gantry::platform {

// EGL's current context of the calling thread (EGL_NO_CONTEXT for none).
EGLContext CurrentEGLContext();

// Forgets the calling thread's remembered answer, so that the next question goes to EGL:
// before a make-current of this library, and before a context is refused as not current.
void ForgetCurrentEGLContext();

// Counted by every destruction of a context object (and in a child of fork); a remembered
// answer older than the last count is not trusted, on any thread.
void CountContextDestroyed();
uint64_t DestroyedContexts();

} // namespace gantry::platform
