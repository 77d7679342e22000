/*
 * Finds one EGL display that offers desktop GL and shares it with the whole process. The
 * candidates are tried in a fixed order, and each must initialise and list the right client API
 * before it is accepted; the first that passes is kept. Extension and API lists all go through the
 * same whole-word search, which treats a null list as empty, so failed EGL queries need no
 * separate check. The binding helpers work on EGL's per-thread API state and do not depend on the
 * display.
 */
#include "EGLDisplay.h"

#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace gantry::platform {
namespace {

// A display is usable when it initialises and offers desktop GL (the
// "OpenGL" word, not only "OpenGL_ES").
bool InitialiseForDesktopGL(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0;
    EGLint minor = 0;
    // Initialising comes first because the client API string can only be queried on an initialised
    // display.
    if (!eglInitialize(display, &major, &minor)) return false;
    return HasExtension(eglQueryString(display, EGL_CLIENT_APIS), "OpenGL");
}

EGLDisplay OpenSurfaceless(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay) {
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return InitialiseForDesktopGL(display) ? display : EGL_NO_DISPLAY;
}

// The first query only counts the devices and the second fills the array, updating the count to
// the number written, which bounds the loop.
EGLDisplay OpenFirstDevice(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay) {
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!queryDevices) return EGL_NO_DISPLAY;
    EGLint count = 0;
    if (!queryDevices(0, nullptr, &count) || count <= 0) return EGL_NO_DISPLAY;
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    if (!queryDevices(count, devices.data(), &count)) return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        // 0 <= i < count, and EGL reports no more devices than the array holds.
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[static_cast<size_t>(i)], nullptr);
        if (InitialiseForDesktopGL(display)) return display;
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay OpenDisplay() {
    // Client extensions are null on an EGL without EGL_EXT_client_extensions.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (client && getPlatformDisplay) {
        if (HasExtension(client, "EGL_MESA_platform_surfaceless")) {
            EGLDisplay display = OpenSurfaceless(getPlatformDisplay);
            if (display != EGL_NO_DISPLAY) return display;
        }
        if (HasExtension(client, "EGL_EXT_platform_device")) {
            EGLDisplay display = OpenFirstDevice(getPlatformDisplay);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    // Reached when the platform extensions are missing and also when neither platform gave a
    // usable display.
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return InitialiseForDesktopGL(display) ? display : EGL_NO_DISPLAY;
}

} // namespace

EGLDisplay ProcessDisplay() {
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    // Threads that arrive during the first call wait for its result. A failure is kept too: later
    // calls return EGL_NO_DISPLAY without trying again.
    std::call_once(once, [] { display = OpenDisplay(); });
    return display;
}

bool HasExtension(const char* list, const char* name) {
    if (!list || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // A hit inside a longer word is skipped and the search goes on. Looking for "OpenGL" in
    // "OpenGL_ES OpenGL", the hit at 0 is followed by "_", so the search resumes at 6 and accepts
    // the hit at 10.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        // The start of the list is tested first so that p[-1] is never read before it.
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool DisplayHasExtension(EGLDisplay display, const char* name) {
    return HasExtension(eglQueryString(display, EGL_EXTENSIONS), name);
}

void EnsureDesktopGLAPI() {
    if (eglQueryAPI() != EGL_OPENGL_API) eglBindAPI(EGL_OPENGL_API);
}

void EnsureDesktopGLAPIOnce() {
    // Per thread because the bound API is itself thread state; one thread's binding says nothing
    // about another's.
    thread_local bool bound = false;
    if (bound) return;
    EnsureDesktopGLAPI();
    bound = true;
}

} // namespace gantry::platform
