// Which thread has each EGL context current.
//
// EGL lets a context be current on one thread at most: a make-current of a context that
// another thread has current fails, and on Mesa such a failed call that races the other
// thread's release can leave the context broken for good. So every make-current of this
// library first claims the context for the calling thread in one process-wide table and
// is refused, without any call of EGL, while another thread holds the claim; a thread
// gives its claim up only after EGL has let the context go. The table is brought in line
// with EGL's own answer for the calling thread at every call, so it also learns what a
// host made current through EGL itself, once that thread calls in.
#pragma once

#include <EGL/egl.h>

namespace gantry::platform {

// Claims `context` for the calling thread ahead of its make-current. False, with nothing
// changed, when another thread has it current.
bool ClaimCurrentContext(EGLContext context);

// Settles the calling thread's entry on `now`, what EGL has current on it now
// (eglGetCurrentContext): that context is claimed by this thread, and every other claim
// of this thread (its previous context, or a claim whose make-current failed) is given
// up. `madeHere`: this library has just made the context current, so a thread that ends
// with it still current releases it (a context that the host made current itself is left
// to the host).
void SettleCurrentContext(EGLContext now, bool madeHere = false);

} // namespace gantry::platform
