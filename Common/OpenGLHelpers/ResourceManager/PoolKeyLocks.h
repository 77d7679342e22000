// PoolKeyLocks: one small lock per context key of the pools, for the hot path.
//
// Records are matched by their context key (the context they were made in). Threads
// that pass the SharedGate with different keys touch different records, and run at
// once; two passes with the same key (a texture handed back from another thread while
// its context's thread asks for one) take turns on the key's lock. A holding of the
// manager lock needs none of these: no pass runs beside it.
//
// The list changes only under the manager lock (gate closed) and is read by passers, so
// a lock is never deleted while somebody holds it. A key's lock goes when its context
// goes; keys are made on the locked way, so a key without one only misses the hot path.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_POOLKEYLOCKS_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_POOLKEYLOCKS_H

#include <Gantry/Records.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Common/OpenGLHelpers/ResourceManager/SpinPause.h"

class PoolKeyLocks {
public:
    class alignas(64) Lock {
    public:
        void Take() {
            for (unsigned spins = 1; held.exchange(true, std::memory_order_acquire); ++spins) {
                while (held.load(std::memory_order_relaxed)) {
                    if (++spins % 64 == 0)
                        std::this_thread::yield();
                    else
                        SpinPause();
                }
            }
        }
        void Drop() { held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> held{false};
    };

    // The key's lock, or null.
    Lock* Find(const GLContext& key) const {
        for (const auto& entry : entries)
            if (entry.first == key) return entry.second.get();
        return nullptr;
    }
    // Under the manager lock.
    void Ensure(const GLContext& key) {
        if (key.cglContext && !Find(key)) entries.emplace_back(key, std::unique_ptr<Lock>(new Lock));
    }
    void Forget(const GLContext& key) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::pair<GLContext, std::unique_ptr<Lock>>& entry) {
                                         return entry.first == key;
                                     }),
                      entries.end());
    }
    void Clear() { entries.clear(); }

private:
    std::vector<std::pair<GLContext, std::unique_ptr<Lock>>> entries;
};

// Holds a key's lock for one scope.
class PoolKeyHolding {
public:
    explicit PoolKeyHolding(PoolKeyLocks::Lock* lock) : pLock(lock) { pLock->Take(); }
    ~PoolKeyHolding() { pLock->Drop(); }
    PoolKeyHolding(const PoolKeyHolding&) = delete;
    PoolKeyHolding& operator=(const PoolKeyHolding&) = delete;

private:
    PoolKeyLocks::Lock* pLock;
};

#endif
