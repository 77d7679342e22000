#include "CurrentEGLContext.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace gantry::platform {
namespace {

using GetDriverContext = void* (*)();

// 0: not looked for yet; 1: found (gDriverContext set); 2: absent.
std::atomic<int> gDriverState{0};
std::atomic<GetDriverContext> gDriverContext{nullptr};
std::atomic<uint64_t> gDestroyedContexts{0};

struct RememberedAnswer {
    void* driverContext = nullptr; // null: nothing remembered
    EGLContext context = EGL_NO_CONTEXT;
    uint64_t destroyed = 0;
};
thread_local RememberedAnswer tAnswer;

// Looked for once a context is current, so that the vendor library is loaded by then; only
// a library already in the process is used, never one loaded for this.
GetDriverContext DriverContextReader() {
    const int state = gDriverState.load(std::memory_order_acquire);
    if (state == 1) return gDriverContext.load(std::memory_order_relaxed);
    if (state == 2) return nullptr;
    GetDriverContext reader = nullptr;
    if (void* glapi = dlopen("libglapi.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        reader = reinterpret_cast<GetDriverContext>(dlsym(glapi, "_glapi_get_context"));
        // The process keeps its own reference; this one only looked.
        dlclose(glapi);
    }
    gDriverContext.store(reader, std::memory_order_relaxed);
    gDriverState.store(reader ? 1 : 2, std::memory_order_release);
    return reader;
}

// A child of fork starts with EGL's record of current contexts reset (libglvnd tears its
// state down there), but with the driver's pointer copied: every remembered answer goes,
// as after a destruction.
[[maybe_unused]] const int gForkHandler = pthread_atfork(nullptr, nullptr, CountContextDestroyed);

} // namespace

EGLContext CurrentEGLContext() {
    const RememberedAnswer& remembered = tAnswer;
    const uint64_t destroyed = gDestroyedContexts.load(std::memory_order_acquire);
    if (remembered.driverContext && remembered.destroyed == destroyed) {
        const GetDriverContext reader = gDriverContext.load(std::memory_order_relaxed);
        if (reader && reader() == remembered.driverContext) return remembered.context;
    }
    const EGLContext context = eglGetCurrentContext();
    const GetDriverContext reader = context != EGL_NO_CONTEXT ? DriverContextReader() : nullptr;
    tAnswer = RememberedAnswer{reader ? reader() : nullptr, context, destroyed};
    return context;
}

void ForgetCurrentEGLContext() {
    tAnswer = RememberedAnswer{};
}

void CountContextDestroyed() {
    gDestroyedContexts.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t DestroyedContexts() {
    return gDestroyedContexts.load(std::memory_order_acquire);
}

} // namespace gantry::platform
