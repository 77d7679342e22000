#include "Common/OpenGLHelpers/ARBHelper.h"

#include <EGL/egl.h>
#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<ARBHelper::ProcAddressFilter> g_pfnFilter{nullptr};

// The system GL library, opened once and kept until the process ends.
void* SystemGLLibrary() {
    static void* const handle = [] {
        void* h = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL);
        return h ? h : dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    }();
    return handle;
}

} // namespace

void* ARBHelper::GetProcAddress(const char* name) {
    if (!name) return nullptr;
    ProcAddressFilter allow = g_pfnFilter.load();
    if (allow && !allow(name)) return nullptr;
    // EGL first, so that GL tracing tools see every call.
    if (void* p = reinterpret_cast<void*>(eglGetProcAddress(name))) return p;
    void* lib = SystemGLLibrary();
    return lib ? dlsym(lib, name) : nullptr;
}

void ARBHelper::SetProcAddressFilter(ProcAddressFilter allow) {
    g_pfnFilter.store(allow);
}
