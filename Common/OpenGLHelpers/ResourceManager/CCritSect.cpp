#include "Common/OpenGLHelpers/ResourceManager/CCritSect.h"

#include <pthread.h>

#include "Common/OpenGLHelpers/ResourceManager/SharedGate.h"
#include "Common/OpenGLHelpers/ResourceManager/SpinPause.h"

namespace {

// Tries before sleeping: the manager holds its lock for a few hundred nanoseconds at a
// time, much less than a sleep and a wake-up cost.
constexpr int kSpins = 200;

} // namespace

CCritSect::CCritSect() : nOwner(0), nDepth(0), nHoldings(0), nUsers(1), bRetired(false), nWaiters(0) {}

CCritSect::~CCritSect() = default;

uintptr_t CCritSect::CallingThread() {
    // Unique among the live threads and never 0; cheaper than a thread-local variable in
    // a library that is loaded at run time.
    return static_cast<uintptr_t>(pthread_self());
}

bool CCritSect::TryTake(uintptr_t self) {
    uintptr_t expected = 0;
    return nOwner.compare_exchange_strong(expected, self, std::memory_order_seq_cst,
                                          std::memory_order_relaxed);
}

OSStatus CCritSect::Enter() {
    const uintptr_t self = CallingThread();
    // Only this thread ever stores its own token, so seeing it means it holds the lock.
    if (nOwner.load(std::memory_order_relaxed) == self) {
        ++nDepth;
        return noErr;
    }
    if (bRetired.load(std::memory_order_acquire)) return kMPDeletedErr;
    if (!TryTake(self)) {
        const OSStatus status = WaitAndTake(self);
        if (status != noErr) return status;
    }
    nDepth = 1;
    ++nHoldings;
    if (pGate) pGate->Close();
    return noErr;
}

OSStatus CCritSect::WaitAndTake(uintptr_t self) {
    for (int spin = 0; spin < kSpins; ++spin) {
        SpinPause();
        if (nOwner.load(std::memory_order_relaxed) == 0 && TryTake(self)) return noErr;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the next try: a leave that frees the lock after it sees the count
    // and signals under the mutex, which this thread holds until it sleeps.
    nWaiters.fetch_add(1, std::memory_order_seq_cst);
    OSStatus status = noErr;
    for (;;) {
        if (bRetired.load(std::memory_order_acquire)) {
            status = kMPDeletedErr;
            break;
        }
        if (TryTake(self)) break;
        released.wait(lock);
    }
    nWaiters.fetch_sub(1, std::memory_order_relaxed);
    return status;
}

OSStatus CCritSect::Leave() {
    if (nOwner.load(std::memory_order_relaxed) != CallingThread()) return kMPInsufficientResourcesErr;
    if (--nDepth > 0) return noErr;
    if (pGate) pGate->Open();
    nOwner.store(0, std::memory_order_seq_cst);
    if (nWaiters.load(std::memory_order_seq_cst) > 0) {
        // Taking the mutex waits until a waiter that saw the lock held is asleep.
        { std::lock_guard<std::mutex> guard(mutex); }
        released.notify_one();
    }
    return noErr;
}

void CCritSect::ReleaseUser() {
    if (nUsers.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CCritSect::Retire() {
    if (bRetired.exchange(true, std::memory_order_acq_rel)) return;
    { std::lock_guard<std::mutex> guard(mutex); }
    released.notify_all();
    ReleaseUser();
}
