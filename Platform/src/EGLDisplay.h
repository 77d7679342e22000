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

} // namespace gantry::platform
