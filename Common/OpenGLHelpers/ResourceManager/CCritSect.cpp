#include "Common/OpenGLHelpers/ResourceManager/CCritSect.h"

#include <pthread.h>

CCritSect::CCritSect() : region(nullptr), nOwner(0), nDepth(0), nHoldings(0), nUsers(1), bRetired(false) {
    if (MPCreateCriticalRegion(&region) != noErr) region = nullptr;
}

CCritSect::~CCritSect() {
    if (region && !bRetired.load(std::memory_order_relaxed)) MPDeleteCriticalRegion(region);
}

uintptr_t CCritSect::CallingThread() {
    // Unique among the live threads and never 0; cheaper than a thread-local variable in
    // a library that is loaded at run time.
    return static_cast<uintptr_t>(pthread_self());
}

OSStatus CCritSect::Enter() {
    const uintptr_t self = CallingThread();
    // Only this thread ever stores its own token, so seeing it means we hold the region.
    if (nOwner.load(std::memory_order_relaxed) == self) {
        ++nDepth;
        return noErr;
    }
    if (bRetired.load(std::memory_order_acquire)) return kMPDeletedErr;
    const OSStatus status = MPEnterCriticalRegion(region, kDurationForever);
    if (status != noErr) return status;
    nOwner.store(self, std::memory_order_relaxed);
    nDepth = 1;
    ++nHoldings;
    return noErr;
}

OSStatus CCritSect::Leave() {
    if (nOwner.load(std::memory_order_relaxed) != CallingThread()) return kMPInsufficientResourcesErr;
    if (--nDepth > 0) return noErr;
    nOwner.store(0, std::memory_order_relaxed);
    return MPExitCriticalRegion(region);
}

void CCritSect::ReleaseUser() {
    if (nUsers.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CCritSect::Retire() {
    // The ID stays as it is: a thread that found this record may still pass it to the
    // platform, which answers a deleted ID with an error code.
    if (bRetired.exchange(true, std::memory_order_acq_rel)) return;
    if (region) MPDeleteCriticalRegion(region);
    ReleaseUser();
}
