// CCritSect: the re-entrant lock of the manager and of each context, on the heap.
//
// The holding thread may enter again and must leave as often as it entered; other
// threads wait without limit. It behaves as a platform critical region entered with the
// unlimited wait, and is built light for the manager, which takes it on every operation:
// an uncontended enter is one compare-and-swap, a leave one exchange and one load, a
// re-entry a count; a thread that finds it held spins a little, then sleeps on a
// condition variable that a leave signals only when somebody sleeps.
// Lifetime: a lock handed out of a shared map may be waited on by a thread that found
// it just before the map dropped it, so records are counted (AddUser/ReleaseUser) and
// the last user deletes a record that Retire has taken out of service.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CCRITSECT_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CCRITSECT_H

#include <GantryPlatform/Multiprocessing.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SharedGate;

class CCritSect {
public:
    CCritSect();
    ~CCritSect();
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    // Waits until the calling thread holds the region; the platform status (0 on success).
    OSStatus Enter();
    // Undoes one entry; kMPInsufficientResourcesErr when the caller does not hold it.
    OSStatus Leave();
    // How many times a thread has taken the region from free, so far; read by the holder,
    // it names the holding it is in (an operation and all it calls under the lock).
    uint64_t Holdings() const { return nHoldings; }
    // The calling thread holds the region.
    bool HeldByCaller() const { return nOwner.load(std::memory_order_relaxed) == CallingThread(); }

    // Counted users of the record; the one that brings the count to 0 after Retire
    // deletes it. Creation counts as one user (the map that holds the record).
    void AddUser() { nUsers.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseUser();
    // A gate that every holding closes: taken from free, the lock waits until the gate's
    // passers are out (SharedGate.h); its last leave opens the gate. Set before any use.
    void SetGate(SharedGate* gate) { pGate = gate; }

    // Takes the lock out of service (waiters and later entries return kMPDeletedErr) and
    // drops the creator's use.
    void Retire();

private:
    static uintptr_t CallingThread();
    bool TryTake(uintptr_t self);
    OSStatus WaitAndTake(uintptr_t self);

    std::atomic<uintptr_t> nOwner; // token of the holding thread, 0 when free
    SharedGate* pGate = nullptr;
    long nDepth;                   // entries of the holder; touched by the holder only
    uint64_t nHoldings;            // changed by the holder only, on taking the region
    std::atomic<int> nUsers;
    std::atomic<bool> bRetired;
    std::atomic<int> nWaiters; // threads asleep or about to sleep in WaitAndTake
    std::mutex mutex;
    std::condition_variable released;
};

// Holds a CCritSect for one scope, on every way out (exceptions included). A null
// lock is not entered.
class CCritSectHolder {
public:
    explicit CCritSectHolder(CCritSect* lock) : pLock(lock) {
        if (pLock && pLock->Enter() != noErr) pLock = nullptr;
    }
    ~CCritSectHolder() {
        if (pLock && bHeld) pLock->Leave();
    }
    // Leaves the lock early, for GL work that needs none (the caller says why it is safe);
    // Reacquire enters it again. A thread that held the lock already before this holder
    // keeps holding it: only this holder's own entry is undone.
    void Release() {
        if (pLock && bHeld && pLock->Leave() == noErr) bHeld = false;
    }
    void Reacquire() {
        if (pLock && !bHeld && pLock->Enter() == noErr) bHeld = true;
    }
    CCritSectHolder(const CCritSectHolder&) = delete;
    CCritSectHolder& operator=(const CCritSectHolder&) = delete;

private:
    CCritSect* pLock;
    bool bHeld = true;
};

#endif
