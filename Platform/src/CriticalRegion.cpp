// Critical regions: a lock that its holder may enter again, with timed waits.
//
// Light on the path that matters: an uncontended enter and exit are a few atomic
// operations, with no mutex, no table look-up under a lock and no signal. Threads that
// must wait do so on the region's mutex and condition variable; an exit signals only
// when somebody waits.
//
// Handles. A region lives in a slot of a table whose memory is never freed, so looking a
// handle up never reaches freed memory. The handle is a token, not the slot's address: it
// carries the slot's index and the slot's generation, which a deletion advances, so a
// deleted handle (or one that outlived its region while the slot serves a newer one) is
// answered with an error. Region tokens end in the nibble 8, which no other handle of the
// platform library ends in, so a handle of another kind is never taken for a region.
// A slot is reused only when no thread is inside an operation on it (`users`), so a
// thread that checked its handle works on its own region until it leaves.

#include <GantryPlatform/Multiprocessing.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

struct OpaqueMPCriticalRegionID {
    // The live region's generation; even values are never live (free or deleted).
    std::atomic<uint64_t> generation{0};
    // Threads inside an operation on this slot; a slot is reused only at 0.
    std::atomic<int> users{0};
    std::atomic<uintptr_t> owner{0}; // thread token of the holder, 0 when free
    long entries = 0;                // entries of the holder; touched by the holder only
    std::atomic<int> waiters{0};     // threads waiting in Enter
    std::mutex mutex;
    std::condition_variable released;
    bool deleted = false; // under mutex
};

namespace {

using Slot = OpaqueMPCriticalRegionID;

// A handle: generation, slot index, tag nibble. 64-bit: 16 bits of index (65536 live
// regions) and 44 of generation; 32-bit: 12 bits of index and 16 of generation, so there a
// handle kept past 32768 reuses of its slot could name a newer region.
constexpr unsigned kIndexBits = sizeof(uintptr_t) >= 8 ? 16 : 12;
constexpr unsigned kGenerationBits = sizeof(uintptr_t) * 8 - 4 - kIndexBits;
constexpr uint64_t kGenerationMask = (uint64_t(1) << kGenerationBits) - 1;
constexpr unsigned kChunkBits = 8;
constexpr unsigned kChunkSize = 1u << kChunkBits;
constexpr unsigned kMaxChunks = (1u << kIndexBits) / kChunkSize;
constexpr uintptr_t kTag = 0x8;

// The table: chunks of slots, allocated on demand and never freed.
std::atomic<Slot*> g_chunks[kMaxChunks];
std::mutex g_tableMutex; // creation, deletion and the free list
unsigned g_chunkCount = 0;
std::vector<unsigned>& FreeSlots() {
    static std::vector<unsigned>* slots = new std::vector<unsigned>;
    return *slots;
}

uintptr_t CallingThread() {
    // Unique among live threads and never 0.
    return static_cast<uintptr_t>(pthread_self());
}

uintptr_t MakeHandle(unsigned index, uint64_t generation) {
    return static_cast<uintptr_t>((((generation & kGenerationMask) << kIndexBits) | index) << 4) | kTag;
}

unsigned IndexOf(uintptr_t handle) {
    return static_cast<unsigned>((handle >> 4) & ((1u << kIndexBits) - 1));
}

uint64_t GenerationOf(uintptr_t handle) {
    return (static_cast<uint64_t>(handle) >> 4) >> kIndexBits;
}

// The slot of a live handle, counted as used until the guard goes; null for anything else.
class SlotUse {
public:
    explicit SlotUse(MPCriticalRegionID handle) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
        if ((value & 0xF) != kTag) return;
        const unsigned index = IndexOf(value);
        Slot* chunk = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
        if (!chunk) return;
        Slot& candidate = chunk[index & (kChunkSize - 1)];
        // Counted before the check: a slot in use is not reused, so a handle that checks
        // out names this region until the count is given back.
        candidate.users.fetch_add(1, std::memory_order_seq_cst);
        if ((candidate.generation.load(std::memory_order_seq_cst) & kGenerationMask) == GenerationOf(value)) {
            slot = &candidate;
        } else {
            candidate.users.fetch_sub(1, std::memory_order_release);
        }
    }
    ~SlotUse() {
        if (slot) slot->users.fetch_sub(1, std::memory_order_release);
    }
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;

    Slot* slot = nullptr;
};

bool TryTake(Slot& slot, uintptr_t self) {
    uintptr_t expected = 0;
    if (!slot.owner.compare_exchange_strong(expected, self, std::memory_order_seq_cst)) return false;
    slot.entries = 1;
    return true;
}

// The wait of a thread that found the region held by another.
OSStatus WaitAndTake(Slot& slot, uintptr_t self, Duration timeout) {
    if (timeout == kDurationImmediate) return kMPTimeoutErr;
    const bool forever = timeout == kDurationForever;
    // Positive durations are milliseconds, negative ones microseconds.
    const std::chrono::microseconds wait = timeout >= 0
                                               ? std::chrono::microseconds(std::chrono::milliseconds(timeout))
                                               : std::chrono::microseconds(-static_cast<int64_t>(timeout));
    const auto deadline = std::chrono::steady_clock::now() + wait;

    std::unique_lock<std::mutex> lock(slot.mutex);
    // Counted before the next try: an exit that frees the region after this try sees the
    // count and signals under the mutex, which this thread holds until it waits.
    slot.waiters.fetch_add(1, std::memory_order_seq_cst);
    OSStatus status = noErr;
    for (;;) {
        if (slot.deleted) {
            status = kMPDeletedErr;
            break;
        }
        if (TryTake(slot, self)) break;
        if (forever) {
            slot.released.wait(lock);
        } else if (slot.released.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (slot.deleted)
                status = kMPDeletedErr;
            else if (!TryTake(slot, self))
                status = kMPTimeoutErr;
            break;
        }
    }
    slot.waiters.fetch_sub(1, std::memory_order_relaxed);
    return status;
}

} // namespace

extern "C" {

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region) {
    if (!region) return paramErr;
    *region = nullptr;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    std::vector<unsigned>& free = FreeSlots();
    unsigned index = UINT_MAX;
    // A deleted slot that nobody is inside any more; one still in use waits for later.
    for (size_t i = 0; i < free.size(); ++i) {
        const unsigned candidate = free[i];
        Slot& slot =
            g_chunks[candidate >> kChunkBits].load(std::memory_order_relaxed)[candidate & (kChunkSize - 1)];
        if (slot.users.load(std::memory_order_seq_cst) == 0) {
            index = candidate;
            free.erase(free.begin() + static_cast<long>(i));
            break;
        }
    }
    if (index == UINT_MAX) {
        if (g_chunkCount == kMaxChunks) return kMPInsufficientResourcesErr;
        Slot* chunk = new (std::nothrow) Slot[kChunkSize];
        if (!chunk) return kMPInsufficientResourcesErr;
        const unsigned first = g_chunkCount << kChunkBits;
        g_chunks[g_chunkCount++].store(chunk, std::memory_order_release);
        for (unsigned i = kChunkSize; i-- > 1;)
            free.push_back(first + i);
        index = first;
    }
    Slot& slot = g_chunks[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
    slot.owner.store(0, std::memory_order_relaxed);
    slot.entries = 0;
    {
        std::lock_guard<std::mutex> slotLock(slot.mutex);
        slot.deleted = false;
    }
    // Odd: live. The new generation is published last.
    const uint64_t generation = slot.generation.load(std::memory_order_relaxed) + 1;
    slot.generation.store(generation, std::memory_order_seq_cst);
    *region = reinterpret_cast<MPCriticalRegionID>(MakeHandle(index, generation));
    return noErr;
}

OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout) {
    SlotUse use(region);
    if (!use.slot) return kMPInvalidIDErr;
    Slot& slot = *use.slot;
    const uintptr_t self = CallingThread();
    // Only this thread ever stores its own token, so seeing it means it holds the region.
    if (slot.owner.load(std::memory_order_relaxed) == self) {
        if (slot.entries == LONG_MAX) return kMPInsufficientResourcesErr;
        ++slot.entries;
        return noErr;
    }
    if (TryTake(slot, self)) return noErr;
    return WaitAndTake(slot, self, timeout);
}

OSStatus MPExitCriticalRegion(MPCriticalRegionID region) {
    SlotUse use(region);
    if (!use.slot) return kMPInvalidIDErr;
    Slot& slot = *use.slot;
    if (slot.owner.load(std::memory_order_relaxed) != CallingThread()) return kMPInsufficientResourcesErr;
    if (--slot.entries > 0) return noErr;
    slot.owner.store(0, std::memory_order_seq_cst);
    if (slot.waiters.load(std::memory_order_seq_cst) > 0) {
        // Taking the mutex waits until a waiter that saw the region held is waiting.
        { std::lock_guard<std::mutex> lock(slot.mutex); }
        slot.released.notify_one();
    }
    return noErr;
}

OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region) {
    unsigned index = 0;
    {
        SlotUse use(region);
        if (!use.slot) return kMPInvalidIDErr;
        Slot& slot = *use.slot;
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            // Two deletions of one handle: only the first finds it live.
            const uint64_t live = slot.generation.load(std::memory_order_relaxed);
            if ((live & kGenerationMask) != GenerationOf(reinterpret_cast<uintptr_t>(region)) || !(live & 1))
                return kMPInvalidIDErr;
            slot.generation.store(live + 1, std::memory_order_seq_cst);
            slot.deleted = true;
        }
        slot.released.notify_all();
        index = IndexOf(reinterpret_cast<uintptr_t>(region));
    }
    std::lock_guard<std::mutex> lock(g_tableMutex);
    FreeSlots().push_back(index);
    return noErr;
}

} // extern "C"
