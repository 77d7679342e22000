// The live objects behind the opaque handles of a C interface.
//
// A handle is a token, never the object's address: tokens are not reused for
// the life of the process, so a handle that outlived its object can never
// name a newer object that happens to get the same memory. Looking a handle
// up never dereferences it, so a null, stale or foreign value is simply not
// found. Lookups hand out shared ownership, so an object stays valid for a
// call that found it even when another thread removes it meanwhile. Each
// handle carries a reference count for interfaces with retain/release
// semantics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace gantry::platform {

// A token unique across every registry of the process.
uintptr_t NextHandleToken();

template <typename T> class HandleRegistry {
public:
    // Registers the object with one reference and returns its handle.
    T* Add(std::shared_ptr<T> object) {
        const void* handle = reinterpret_cast<const void*>(NextHandleToken());
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[handle] = Entry{std::move(object), 1};
        return static_cast<T*>(const_cast<void*>(handle));
    }

    std::shared_ptr<T> Find(const void* handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : it->second.object;
    }

    // The handle of the first live object for which pred holds, or null.
    template <typename Pred> T* FindHandleIf(Pred pred) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : entries_) {
            if (pred(*entry.second.object)) return static_cast<T*>(const_cast<void*>(entry.first));
        }
        return nullptr;
    }

    bool Retain(const void* handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(handle);
        if (it == entries_.end()) return false;
        ++it->second.references;
        return true;
    }

    // Drops one reference; the handle is gone once none is left. Returns the
    // object when this call removed it (so the caller can tear it down outside
    // the lock), null otherwise. `found` tells whether the handle was live.
    std::shared_ptr<T> Release(const void* handle, bool* found) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(handle);
        *found = it != entries_.end();
        if (!*found || --it->second.references > 0) return nullptr;
        std::shared_ptr<T> object = std::move(it->second.object);
        entries_.erase(it);
        return object;
    }

    // Removes the handle whatever its count; null when it was not live.
    std::shared_ptr<T> Remove(const void* handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(handle);
        if (it == entries_.end()) return nullptr;
        std::shared_ptr<T> object = std::move(it->second.object);
        entries_.erase(it);
        return object;
    }

private:
    struct Entry {
        std::shared_ptr<T> object;
        long references;
    };

    mutable std::mutex mutex_;
    std::unordered_map<const void*, Entry> entries_;
};

// A registry that is never destroyed: handles stay checkable during every
// other library's static destruction and in thread-exit handlers.
template <typename T> HandleRegistry<T>& ProcessRegistry() {
    static HandleRegistry<T>* registry = new HandleRegistry<T>;
    return *registry;
}

} // namespace gantry::platform
