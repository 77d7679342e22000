// CCritSect: one re-entrant platform critical region on the heap.
//
// The holding thread may enter again and must leave as often as it entered; other
// threads wait without limit. A re-entry by the holder is counted here without a
// platform call, which keeps the manager's nested locking cheap.
// Lifetime: a lock handed out of a shared map may be waited on by a thread that found
// it just before the map dropped it, so records are counted (AddUser/ReleaseUser) and
// the last user deletes a record that Retire has taken out of service.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CCRITSECT_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CCRITSECT_H

#include <GantryPlatform/Multiprocessing.h>

#include <atomic>
#include <cstdint>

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
    // Deletes the platform region (waiters return kMPDeletedErr) and drops the
    // creator's use.
    void Retire();

private:
    static uintptr_t CallingThread();

    MPCriticalRegionID region;
    std::atomic<uintptr_t> nOwner; // token of the holding thread, 0 when free
    long nDepth;                   // entries of the holder; touched by the holder only
    uint64_t nHoldings;            // changed by the holder only, on taking the region
    std::atomic<int> nUsers;
    std::atomic<bool> bRetired;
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
