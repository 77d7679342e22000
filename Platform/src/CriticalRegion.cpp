// Critical regions: a lock that its holder may enter again, with timed waits.
// Regions are registered, so a null or deleted ID is answered with an error,
// and a deletion wakes every waiter instead of leaving it on freed memory.

#include <GantryPlatform/Multiprocessing.h>

#include "HandleRegistry.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

struct OpaqueMPCriticalRegionID {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id holder; // default id: nobody
    long entries = 0;
    bool deleted = false;
};

namespace {

using Region = OpaqueMPCriticalRegionID;

gantry::platform::HandleRegistry<Region>& Regions() {
    return gantry::platform::ProcessRegistry<Region>();
}

// Waits (with the region's mutex held through `lock`) until nobody holds it,
// it is deleted, or the wait expires. Returns whether it is free.
bool WaitUntilFree(Region& region, std::unique_lock<std::mutex>& lock, Duration timeout) {
    auto isFree = [&region] { return region.deleted || region.holder == std::thread::id(); };
    if (timeout == kDurationForever) {
        region.released.wait(lock, isFree);
        return true;
    }
    // Positive durations are milliseconds, negative ones microseconds.
    const std::chrono::microseconds wait = timeout >= 0
                                               ? std::chrono::microseconds(std::chrono::milliseconds(timeout))
                                               : std::chrono::microseconds(-static_cast<int64_t>(timeout));
    return region.released.wait_for(lock, wait, isFree);
}

} // namespace

extern "C" {

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region) {
    if (!region) return paramErr;
    *region = nullptr;
    std::shared_ptr<Region> object(new (std::nothrow) Region);
    if (!object) return kMPInsufficientResourcesErr;
    *region = Regions().Add(std::move(object));
    return noErr;
}

OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout) {
    auto object = Regions().Find(region);
    if (!object) return kMPInvalidIDErr;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(object->mutex);
    if (object->deleted) return kMPInvalidIDErr;
    if (object->holder == self) {
        if (object->entries == std::numeric_limits<long>::max()) return kMPInsufficientResourcesErr;
        ++object->entries;
        return noErr;
    }
    if (!WaitUntilFree(*object, lock, timeout)) return kMPTimeoutErr;
    if (object->deleted) return kMPDeletedErr;
    object->holder = self;
    object->entries = 1;
    return noErr;
}

OSStatus MPExitCriticalRegion(MPCriticalRegionID region) {
    auto object = Regions().Find(region);
    if (!object) return kMPInvalidIDErr;
    std::unique_lock<std::mutex> lock(object->mutex);
    if (object->holder != std::this_thread::get_id()) return kMPInsufficientResourcesErr;
    if (--object->entries == 0) {
        object->holder = std::thread::id();
        lock.unlock();
        object->released.notify_one();
    }
    return noErr;
}

OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region) {
    auto object = Regions().Remove(region);
    if (!object) return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(object->mutex);
        object->deleted = true;
    }
    object->released.notify_all();
    return noErr;
}

} // extern "C"
