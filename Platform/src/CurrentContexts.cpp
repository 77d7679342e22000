#include "CurrentContexts.h"

#include <mutex>
#include <unordered_map>

namespace gantry::platform {
namespace {

// Never destroyed: threads that end during the process's static destruction still give
// their claims up.
struct ClaimTable {
    std::mutex mutex;
    std::unordered_map<EGLContext, const void*> owners; // context -> thread's claim record
};

ClaimTable& Table() {
    static ClaimTable* table = new ClaimTable;
    return *table;
}

// Called with the table's mutex held.
void GiveUp(ClaimTable& table, EGLContext context, const void* thread) {
    if (context == EGL_NO_CONTEXT) return;
    auto it = table.owners.find(context);
    if (it != table.owners.end() && it->second == thread) table.owners.erase(it);
}

// The calling thread's claims. A thread that ends with a context this library made
// current releases it first and only then gives the claim up, so another thread can never
// make it current while EGL still has it here.
struct ThreadClaims {
    EGLContext current = EGL_NO_CONTEXT; // what EGL has current here, as last settled
    EGLContext pending = EGL_NO_CONTEXT; // claimed ahead of a make-current
    bool releaseAtExit = false;

    ~ThreadClaims() {
        if (releaseAtExit && current != EGL_NO_CONTEXT && eglGetCurrentContext() == current) {
            EGLDisplay display = eglGetCurrentDisplay();
            if (display != EGL_NO_DISPLAY)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        ClaimTable& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        GiveUp(table, current, this);
        GiveUp(table, pending, this);
    }
};

thread_local ThreadClaims tClaims;

} // namespace

bool ClaimCurrentContext(EGLContext context) {
    if (context == EGL_NO_CONTEXT) return true;
    ClaimTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.owners.find(context);
    if (it != table.owners.end() && it->second != &tClaims) return false;
    table.owners[context] = &tClaims;
    if (context != tClaims.current) tClaims.pending = context;
    return true;
}

void SettleCurrentContext(EGLContext now, bool madeHere) {
    ThreadClaims& claims = tClaims;
    if (now == claims.current && claims.pending == EGL_NO_CONTEXT) {
        if (madeHere) claims.releaseAtExit = true;
        return;
    }
    ClaimTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (claims.pending != now) GiveUp(table, claims.pending, &claims);
    claims.pending = EGL_NO_CONTEXT;
    if (claims.current != now) {
        GiveUp(table, claims.current, &claims);
        claims.current = now;
        claims.releaseAtExit = false;
    }
    // EGL's answer for this thread is the truth, whatever another thread's stale claim says
    // (a host may have released the context through EGL itself).
    if (now != EGL_NO_CONTEXT) table.owners[now] = &claims;
    if (madeHere) claims.releaseAtExit = now != EGL_NO_CONTEXT;
}

} // namespace gantry::platform
