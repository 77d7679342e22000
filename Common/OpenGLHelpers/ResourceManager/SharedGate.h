// SharedGate: lets threads run the pooled hot path side by side, yet never beside a
// holding of the manager lock.
//
// The manager lock stays the lock of all manager work. The hot path (a texture request
// answered by the pool, a texture handed back) does not take it: the thread passes the
// gate instead, counting itself in a slot of its own, and goes on only while the gate is
// open. A thread that takes the manager lock from free closes the gate and waits until
// every slot is empty; the last leave of the lock opens it again. So a holding of the
// manager lock never overlaps a pass, and each sees everything the other did (the count
// and the flag are sequentially consistent: of a passer counting itself and a holder
// closing, at least one sees the other).
//
// A passer never waits for the manager lock: finding the gate closed, it turns back and
// takes the locked way. What a pass does must therefore never enter the
// manager lock; the gate adds no lock order.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_SHAREDGATE_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_SHAREDGATE_H

#include <atomic>
#include <cstdint>
#include <thread>

#include "Common/OpenGLHelpers/ResourceManager/SpinPause.h"

class SharedGate {
public:
    static constexpr unsigned kSlots = 16;
    static constexpr int kTries = 4;
    static constexpr int kSpins = 200;

    // Counts the calling thread in and answers whether the gate is open; a thread that
    // gets false is counted out again already. A closed gate is waited for a little
    // (holdings of the manager lock are short) when `mayWait`: the caller does not hold
    // the manager lock itself. Turning back at once would send the thread to take the lock
    // and close the gate on the others, who would do the same.
    bool TryPass(unsigned& slot, bool mayWait) {
        slot = SlotOfCallingThread();
        std::atomic<uint32_t>& count = slots[slot].count;
        for (int tries = 0; tries < kTries; ++tries) {
            count.fetch_add(1, std::memory_order_seq_cst);
            if (!closed.load(std::memory_order_seq_cst)) return true;
            count.fetch_sub(1, std::memory_order_release);
            if (!mayWait) return false;
            int spins = 0;
            while (closed.load(std::memory_order_relaxed) && spins++ < kSpins)
                SpinPause();
            if (spins >= kSpins) return false;
        }
        return false;
    }
    void Leave(unsigned slot) { slots[slot].count.fetch_sub(1, std::memory_order_release); }

    // The manager lock was just taken from free: no new pass begins, and the passes under
    // way end before this returns. Passes are short (no GL transfers, no waiting for the
    // manager), so the wait spins, yielding now and then to a passer that lost its core.
    void Close() {
        closed.store(true, std::memory_order_seq_cst);
        for (Slot& slot : slots) {
            for (unsigned spins = 1; slot.count.load(std::memory_order_seq_cst) != 0; ++spins) {
                if (spins % 64 == 0)
                    std::this_thread::yield();
                else
                    SpinPause();
            }
        }
    }
    // The manager lock is about to be left by its last entry.
    void Open() { closed.store(false, std::memory_order_seq_cst); }

private:
    // Threads take slots in turn, so up to kSlots threads never share one (sharing is
    // correct, only slower: the counts add up).
    static unsigned SlotOfCallingThread() {
        static std::atomic<unsigned> next{0};
        thread_local unsigned slot = kSlots;
        if (slot == kSlots) slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
        return slot;
    }

    struct alignas(64) Slot {
        std::atomic<uint32_t> count{0};
    };
    Slot slots[kSlots];
    alignas(64) std::atomic<bool> closed{false};
};

// Passes the gate for one scope; `passed` says whether it is open.
class SharedPass {
public:
    SharedPass(SharedGate& gate, bool mayWait) : rGate(gate), bPassed(gate.TryPass(nSlot, mayWait)) {}
    ~SharedPass() {
        if (bPassed) rGate.Leave(nSlot);
    }
    SharedPass(const SharedPass&) = delete;
    SharedPass& operator=(const SharedPass&) = delete;
    bool passed() const { return bPassed; }

private:
    SharedGate& rGate;
    unsigned nSlot = 0;
    bool bPassed;
};

#endif
