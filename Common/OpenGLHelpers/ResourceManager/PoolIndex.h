// PoolIndex: what makes the pool operations independent of the pool's size, without
// changing what they do. A pool stays the vector of records in pool order; its index adds
//   - the records of each description (context, InfoRec, name), in pool order, so that a
//     request looks only at the records it could match;
//   - the place of each handed-out object, so that a hand-back finds its record at once;
//   - bounds on the last-use times of the idle records, so that the age walk runs only
//     when some record may be due.
// Answers are always checked against the records themselves (the linear rule's own test),
// so the index only narrows where to look: the first match it finds is the first match of
// the pool.
//
// Records carry an increasing sequence number in pool order (GLResourceBasicInfo::
// nSequence); a record's place is found from it by binary search. A pool changed behind
// the index's back (assigned, appended to or erased from by other code) no longer fits its
// fingerprint and is indexed again from scratch on its next use.
//
// Guarded by the manager lock, like the pools; the hot path asks its InStep questions,
// which change nothing, beside other passers (SharedGate.h), never beside a holding.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_POOLINDEX_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_POOLINDEX_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Common/OpenGLHelpers/ResourceManager/ResourceRecords.h"

template <class Record> class PoolIndex {
public:
    using InfoRec = typename Record::InfoRec;
    static constexpr long kNone = -1;

    // The place of the first record that the linear search would hand out for this
    // request (idle, same context and description, same name for the named kinds, not
    // orphaned), or kNone.
    long FirstIdleMatch(std::vector<Record>& pool, GLContext context, const InfoRec& info, const char* name) {
        Sync(pool);
        return FirstIdleMatchInStep(pool, context, info, name);
    }

    // The place of the record that holds this object, or kNone.
    long PlaceOfObject(std::vector<Record>& pool, const void* object) {
        if (!object) return kNone;
        Sync(pool);
        return PlaceOfObjectInStep(pool, object);
    }

    // ---- The hot path's questions. They change nothing, so threads with different
    // context keys may ask at once; they hold only while the index is InStep with the pool.
    bool InStep(const std::vector<Record>& pool) const { return Fits(pool); }
    // FirstIdleMatch. A record's use count is read only once its context is known to be
    // the request's: other keys' counts may be changing meanwhile.
    long FirstIdleMatchInStep(const std::vector<Record>& pool, GLContext context, const InfoRec& info,
                              const char* name) const {
        auto list = byDescription.find(Key(context, info, name));
        if (list == byDescription.end()) return kNone;
        for (const uint64_t sequence : list->second) {
            const long place = PlaceOf(pool, sequence);
            if (place == kNone) continue;
            const Record& record = pool[static_cast<size_t>(place)];
            if (record.context != context || record.nRef != 0 || record.bOrphaned || record.bInvalid ||
                !(record.info == info))
                continue;
            if (Record::kNamed && !record.NameEquals(name)) continue;
            return place;
        }
        return kNone;
    }
    long PlaceOfObjectInStep(const std::vector<Record>& pool, const void* object) const {
        auto found = byObject.find(object);
        if (found == byObject.end()) return kNone;
        const long place = PlaceOf(pool, found->second);
        if (place == kNone || static_cast<const void*>(pool[static_cast<size_t>(place)].pObject) != object)
            return kNone;
        return place;
    }

    // Appends a new record (in use) to the pool.
    void Append(std::vector<Record>& pool, Record&& record) {
        Sync(pool);
        record.nSequence = ++nLastSequence;
        Enter(record);
        pool.push_back(std::move(record));
        Fingerprint(pool);
    }

    // Removes the record at `place`; `object` is the wrapper it held (its pointer may be
    // cleared already).
    void Erase(std::vector<Record>& pool, size_t place, const void* object) {
        Sync(pool);
        Leave(pool[place], object);
        pool.erase(pool.begin() + static_cast<long>(place));
        Fingerprint(pool);
    }

    // The record at `place` went idle at the operation's time `now` (64-bit milliseconds).
    void WentIdle(const Record& record, uint64_t now, uint32_t now32) {
        NoteIdle(LastUse(record, now, now32));
    }

    // True when no idle record of the pool can be older than `maxIdle` at `now`: the age
    // walk would free nothing. False says only that one may be.
    bool NoneIdleLongerThan(std::vector<Record>& pool, uint64_t now, uint32_t maxIdle) {
        Sync(pool);
        return NoneIdleLongerThanInStep(now, maxIdle);
    }
    bool NoneIdleLongerThanInStep(uint64_t now, uint32_t maxIdle) const {
        return !bAnyIdle || (nIdleNewest <= now && now - nIdleOldest <= maxIdle);
    }

    // Records went idle somewhere between these last-use times (64-bit milliseconds),
    // without the index being told one by one.
    void WentIdleBetween(std::vector<Record>& pool, uint64_t oldest, uint64_t newest) {
        Sync(pool);
        NoteIdle(oldest);
        NoteIdle(newest);
    }

    // After a walk over every record: the bounds from the idle records that are left.
    void RecountIdle(std::vector<Record>& pool, uint64_t now, uint32_t now32) {
        Sync(pool);
        ResetIdle();
        for (const Record& record : pool)
            if (record.nRef == 0) NoteIdle(LastUse(record, now, now32));
    }

private:
    // FNV-1a over the description's bytes; equal descriptions give equal keys, and a
    // collision only adds records that the check in FirstIdleMatch refuses.
    static uint64_t Mix(uint64_t hash, const void* bytes, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
        return hash;
    }
    static uint64_t Key(GLContext context, const InfoRec& info, const char* name) {
        uint64_t hash = 14695981039346656037ull;
        hash = Mix(hash, &context.cglContext, sizeof(context.cglContext));
        // The descriptions are 32-bit fields without padding; the empty one has none.
        if (!std::is_empty<InfoRec>::value) hash = Mix(hash, &info, sizeof(info));
        if (Record::kNamed) hash = Mix(hash, name, std::strlen(name));
        return hash;
    }
    static uint64_t KeyOf(const Record& record) {
        return Key(record.context, record.info,
                   record.sLongName.empty() ? record.szName : record.sLongName.c_str());
    }

    // The 64-bit time of a record's last use: its 32-bit time taken back from `now`. It
    // agrees with the 32-bit time modulo 2^32, so a bound check on it decides the 32-bit
    // age test whichever way the clock went.
    static uint64_t LastUse(const Record& record, uint64_t now, uint32_t now32) {
        return now - static_cast<uint32_t>(now32 - record.nLastUseTime);
    }

    long PlaceOf(const std::vector<Record>& pool, uint64_t sequence) const {
        auto at = std::lower_bound(pool.begin(), pool.end(), sequence,
                                   [](const Record& r, uint64_t s) { return r.nSequence < s; });
        if (at == pool.end() || at->nSequence != sequence) return kNone;
        return static_cast<long>(at - pool.begin());
    }

    void Enter(const Record& record) {
        byDescription[KeyOf(record)].push_back(record.nSequence);
        if (record.pObject) byObject[record.pObject] = record.nSequence;
    }

    void Leave(const Record& record, const void* object) {
        auto list = byDescription.find(KeyOf(record));
        if (list != byDescription.end()) {
            std::vector<uint64_t>& sequences = list->second;
            auto at = std::lower_bound(sequences.begin(), sequences.end(), record.nSequence);
            if (at != sequences.end() && *at == record.nSequence) sequences.erase(at);
            if (sequences.empty()) byDescription.erase(list);
        }
        auto held = byObject.find(object);
        if (held != byObject.end() && held->second == record.nSequence) byObject.erase(held);
    }

    void NoteIdle(uint64_t lastUse) {
        if (!bAnyIdle) {
            nIdleOldest = nIdleNewest = lastUse;
            bAnyIdle = true;
            return;
        }
        nIdleOldest = std::min(nIdleOldest, lastUse);
        nIdleNewest = std::max(nIdleNewest, lastUse);
    }
    void ResetIdle() {
        bAnyIdle = false;
        nIdleOldest = nIdleNewest = 0;
    }

    void Fingerprint(const std::vector<Record>& pool) {
        pData = pool.data();
        nSize = pool.size();
        nFirst = pool.empty() ? 0 : pool.front().nSequence;
        nLast = pool.empty() ? 0 : pool.back().nSequence;
    }
    bool Fits(const std::vector<Record>& pool) const {
        if (pool.data() != pData || pool.size() != nSize) return false;
        return pool.empty() || (pool.front().nSequence == nFirst && pool.back().nSequence == nLast);
    }

    // Indexes the pool again when it changed behind the index's back. Idle records then
    // count as possibly due until the next walk over them.
    void Sync(std::vector<Record>& pool) {
        if (Fits(pool)) return;
        byDescription.clear();
        byObject.clear();
        ResetIdle();
        for (Record& record : pool) {
            record.nSequence = ++nLastSequence;
            Enter(record);
            if (record.nRef == 0) {
                bAnyIdle = true;
                nIdleOldest = 0;
                nIdleNewest = UINT64_MAX;
            }
        }
        Fingerprint(pool);
    }

    std::unordered_map<uint64_t, std::vector<uint64_t>> byDescription;
    std::unordered_map<const void*, uint64_t> byObject;
    uint64_t nLastSequence = 0;
    bool bAnyIdle = false;
    uint64_t nIdleOldest = 0;
    uint64_t nIdleNewest = 0;
    // What the pool looked like after the index's last change to it.
    const Record* pData = nullptr;
    size_t nSize = 0;
    uint64_t nFirst = 0;
    uint64_t nLast = 0;
};

#endif
