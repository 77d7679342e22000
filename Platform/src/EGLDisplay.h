// The process-wide EGL display and small EGL helpers shared by the context
// and pixel-format code.
#pragma once

#include <EGL/egl.h>

namespace gantry::platform {

// Opens the display on first use (surfaceless Mesa platform, then the EGL
// device platform, then the default display) and keeps it for the life of the
// process; it is never terminated, so contexts stay usable during every other
// library's static destruction. EGL_NO_DISPLAY when none offers desktop GL.
EGLDisplay ProcessDisplay();

// Whether the space-separated extension list holds `name` as a whole word.
bool HasExtension(const char* list, const char* name);
bool DisplayHasExtension(EGLDisplay display, const char* name);

// Makes desktop GL the calling thread's bound EGL API (a new thread starts
// with OpenGL ES). Every EGL call of the context code runs after it.
void EnsureDesktopGLAPI();
// The same, asked of EGL once per thread (every EGL call costs a dispatch through
// the vendor-neutral library): for the calls that only make current and read what
// is current, which a host's later binding of another API does not disturb. A
// context is always created after a fresh EnsureDesktopGLAPI.
void EnsureDesktopGLAPIOnce();

} // namespace gantry::platform
