// Randomized model-based test of the pools: a plain, linear model of what the texture and
// buffer pools must do (first idle match in pool order, pbNeedInit, what each clearing walk
// frees and in which order, the cache count) runs beside the library through thousands of
// random sequences of creations, hand-backs, clock jumps across the 32-bit wrap, budgets,
// clearings with random flags, low free memory and two contexts that go in and out of use.
// After every step the pools (record by record) and the cache count must be the model's.
// Guards any faster bookkeeping of the pools (indexes, cached ages, skipped walks) against
// handing out another record, freeing another one or freeing in another order.

#include <GantryPlatform/MachTime.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ResourcesFixture.h"

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;
constexpr uint32_t kMaxIdleTime = 60000;
constexpr int kLowFreeMemory = 80000;

// The pools the model follows, in the order every clearing visits them (render buffers
// and framebuffers, before and after, stay empty).
enum Pool { kBuffers = 0, kTextures = 1, kPoolCount = 2 };

struct ModelRecord {
    const void* object; // the library's wrapper, learned when the record was made
    int context;        // 0 or 1
    int nRef;
    uint32_t lastUse;
    std::string name;
    int description[3];
    uint32_t size;
};

// What the pools must hold, computed the plain way.
class PoolModel {
public:
    std::vector<ModelRecord> pools[kPoolCount];
    int cacheSize = 0;
    int budget = -1;
    uint32_t now = 0;
    bool inUse[2] = {false, false};
    int freeMemory = 1000000;

    // The first idle record of that context, description and name, handed out; -1 if none.
    int Find(Pool pool, int context, const int description[3], const std::string& name) {
        std::vector<ModelRecord>& records = pools[pool];
        for (size_t i = 0; i < records.size(); ++i) {
            ModelRecord& r = records[i];
            if (r.nRef != 0 || r.context != context || r.name != name) continue;
            if (r.description[0] != description[0] || r.description[1] != description[1] ||
                r.description[2] != description[2])
                continue;
            r.nRef = 1;
            r.lastUse = now;
            return static_cast<int>(i);
        }
        return -1;
    }

    void Add(Pool pool, const ModelRecord& record) {
        pools[pool].push_back(record);
        cacheSize += static_cast<int>(record.size);
    }

    void HandBack(Pool pool, const void* object, int context) {
        for (ModelRecord& r : pools[pool])
            if (r.object == object) {
                r.nRef = 0;
                break;
            }
        Eviction(context);
    }

    // The pass that every creation and hand-back runs, on behalf of `context`.
    void Eviction(int context) {
        if (cacheSize > budget) {
            for (int pool = 0; pool < kPoolCount; ++pool)
                NewestFirstWalk(static_cast<Pool>(pool), context);
        }
        for (int pool = 0; pool < kPoolCount; ++pool)
            AgeWalk(static_cast<Pool>(pool), context);
        if (freeMemory < kLowFreeMemory) ClearAll(context, true, true);
    }

    void ClearFromCache(int context, unsigned int flags) {
        ClearAll(context, (flags & 4) != 0, (flags & 1) != 0);
    }

private:
    // Frees one record unless its context is another one in use. The walk's current
    // context follows every switch it makes.
    bool TryFree(int& walkContext, const ModelRecord& r) {
        if (r.context != walkContext && !inUse[r.context]) walkContext = r.context;
        if (r.context != walkContext) return false;
        cacheSize -= static_cast<int>(r.size);
        return true;
    }

    void NewestFirstWalk(Pool pool, int context) {
        std::vector<ModelRecord>& records = pools[pool];
        int walkContext = context;
        for (int i = static_cast<int>(records.size()) - 1;
             i >= 0 && i < static_cast<int>(records.size()) && !(cacheSize < budget / 2); --i) {
            ModelRecord& record = records[static_cast<size_t>(i)];
            if (record.nRef == 0 && TryFree(walkContext, record)) records.erase(records.begin() + i);
        }
    }

    void AgeWalk(Pool pool, int context) {
        std::vector<ModelRecord>& records = pools[pool];
        int walkContext = context;
        const uint32_t start = now;
        for (size_t i = 0; i < records.size(); ++i) {
            const ModelRecord& r = records[i];
            if (r.nRef == 0 && static_cast<uint32_t>(start - r.lastUse) > kMaxIdleTime &&
                TryFree(walkContext, r)) {
                records.erase(records.begin() + static_cast<long>(i));
                --i;
            }
        }
    }

    void ClearAll(int context, bool buffers, bool textures) {
        for (int pool = 0; pool < kPoolCount; ++pool) {
            if ((pool == kBuffers && !buffers) || (pool == kTextures && !textures)) continue;
            std::vector<ModelRecord>& records = pools[pool];
            int walkContext = context;
            for (size_t i = 0; i < records.size(); ++i) {
                if (records[i].nRef == 0 && TryFree(walkContext, records[i])) {
                    records.erase(records.begin() + static_cast<long>(i));
                    --i;
                }
            }
        }
    }
};

// An object handed out to the test.
struct HandedOut {
    Pool pool;
    int context;
    TextureParams texture; // textures
    IGLBuffer2* buffer;    // buffers
    const void* object;
};

class PoolModelTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        ReportFreeMemory(1000000);
        holders[0] = Shared();
        holders[1] = Private();
        ASSERT_NE(holders[0], nullptr);
        ASSERT_NE(holders[1], nullptr);
        // Sequences start with both contexts out of use.
        for (int context = 0; context < 2; ++context) {
            MakeCurrent(context);
            manager->ReleaseSharedContext(holders[context]);
        }
    }
    void TearDown() override {
        GantryTestFixClock(0, 0);
        ResourcesTest::TearDown();
    }

    void SetClock(uint64_t milliseconds) {
        clockMs = milliseconds;
        GantryTestFixClock(1, milliseconds * kNanosecondsPerMillisecond);
        model.now = static_cast<uint32_t>(milliseconds);
    }

    void MakeCurrent(int context) { ASSERT_TRUE(holders[context]->MakeCurrent()); }

    // One record of the library against the model's.
    template <class Record>
    static bool SameRecord(const Record& lib, const ModelRecord& m, const GLContext contexts[2],
                           std::string& why) {
        std::ostringstream s;
        if (static_cast<const void*>(lib.pObject) != m.object) s << "another object; ";
        if (lib.context != contexts[m.context]) s << "context; ";
        if (lib.nRef != m.nRef) s << "nRef " << lib.nRef << " (model " << m.nRef << "); ";
        if (lib.nLastUseTime != m.lastUse)
            s << "nLastUseTime " << lib.nLastUseTime << " (model " << m.lastUse << "); ";
        if (std::string(lib.szName) != m.name)
            s << "name '" << lib.szName << "' (model '" << m.name << "'); ";
        if (lib.nResourceSize != m.size) s << "size " << lib.nResourceSize << " (model " << m.size << "); ";
        why = s.str();
        return why.empty();
    }

    template <class Record>
    bool SamePool(const std::vector<Record>& lib, Pool pool, const char* label, std::string& why) {
        const std::vector<ModelRecord>& m = model.pools[pool];
        if (lib.size() != m.size()) {
            why = std::string(label) + ": " + std::to_string(lib.size()) + " records, model " +
                  std::to_string(m.size());
            return false;
        }
        const GLContext contexts[2] = {holders[0]->GetContext(), holders[1]->GetContext()};
        for (size_t i = 0; i < lib.size(); ++i)
            if (!SameRecord(lib[i], m[i], contexts, why)) {
                why = std::string(label) + " record " + std::to_string(i) + ": " + why;
                return false;
            }
        return true;
    }

    // The library's pools and count are the model's; otherwise `why` says where not.
    bool Matches(std::string& why) {
        if (!SamePool(manager->vBuffers, kBuffers, "buffers", why)) return false;
        if (!SamePool(manager->vTextures, kTextures, "textures", why)) return false;
        if (manager->nCurrentCacheSize != model.cacheSize) {
            why = "cache size " + std::to_string(manager->nCurrentCacheSize) + ", model " +
                  std::to_string(model.cacheSize);
            return false;
        }
        return true;
    }

    // One random step on library and model; false when the library answered otherwise.
    bool Step(std::mt19937& random, std::ostringstream& trace, std::string& why);
    bool CreateTextureStep(int context, std::mt19937& random, std::ostringstream& trace, std::string& why);
    bool CreateBufferStep(int context, std::mt19937& random, std::ostringstream& trace, std::string& why);
    // The library's answer to a request is the model's: the first idle match (found), or a
    // new record at the end of the pool, which the model then adds; and pbNeedInit.
    template <class Record>
    bool Answered(Pool pool, const std::vector<Record>& records, const void* object, int found, bool needInit,
                  int context, const std::string& name, const int description[3], std::string& why);
    void HandBackStep(size_t index, std::ostringstream& trace);
    // Gives everything back and clears the pools, so that the next sequence starts empty.
    void Drain();
    // `sequences` random sequences from `seed`, library and model compared at every step.
    void RunSequences(unsigned int seed, int sequences);

    GLContextHolder* holders[2] = {nullptr, nullptr};
    PoolModel model;
    std::vector<HandedOut> handedOut;
    uint64_t clockMs = 0;
    // The clock may also be set back (a test clock can be): a record last used after the
    // clock's time counts as idle for very long, and a hot-path request or hand-back must
    // see that too.
    bool clockGoesBack = false;
};

template <class T> T Pick(std::mt19937& random, std::initializer_list<T> values) {
    std::uniform_int_distribution<size_t> index(0, values.size() - 1);
    return *(values.begin() + index(random));
}

template <class Record>
bool PoolModelTest::Answered(Pool pool, const std::vector<Record>& records, const void* object, int found,
                             bool needInit, int context, const std::string& name, const int description[3],
                             std::string& why) {
    if (!object) {
        why = "no object";
        return false;
    }
    if (found >= 0) {
        if (object != model.pools[pool][static_cast<size_t>(found)].object) {
            why = "an object other than the first idle match";
            return false;
        }
    } else {
        if (records.empty() || static_cast<const void*>(records.back().pObject) != object) {
            why = "the new object is not the last record";
            return false;
        }
        model.Add(pool, {object,
                         context,
                         1,
                         model.now,
                         name,
                         {description[0], description[1], description[2]},
                         records.back().nResourceSize});
    }
    if (needInit != (found < 0 || name.empty())) {
        why = "pbNeedInit " + std::to_string(needInit);
        return false;
    }
    return true;
}

bool PoolModelTest::CreateTextureStep(int context, std::mt19937& random, std::ostringstream& trace,
                                      std::string& why) {
    // Few descriptions, so that idle matches (several at once) are common.
    const std::string name = Pick<const char*>(random, {"", "", "", "a", "b"});
    const int width = Pick(random, {64, 64, 64, 128});
    const PixelFormat format = Pick(random, {PF_BGRA8, PF_BGRA8, PF_BGRA8, PF_BGRA32F});
    trace << "texture(" << context << ",'" << name << "'," << width << "," << format << ") ";
    const int description[3] = {width, 64, static_cast<int>(format)};

    bool needInit = false;
    model.Eviction(context);
    const int found = model.Find(kTextures, context, description, name);
    TextureParams texture = Texture(holders[context], name.c_str(), width, 64, format, nullptr, &needInit);
    const void* object = static_cast<GLTexture*>(texture.pTexture);
    if (!Answered(kTextures, manager->vTextures, object, found, needInit, context, name, description, why))
        return false;
    handedOut.push_back({kTextures, context, texture, nullptr, object});
    return true;
}

bool PoolModelTest::CreateBufferStep(int context, std::mt19937& random, std::ostringstream& trace,
                                     std::string& why) {
    const std::string name = Pick<const char*>(random, {"", "", "a"});
    const int size = Pick(random, {1023, 2048, 2048, 2048, 16384});
    const unsigned int usage = Pick<unsigned int>(random, {GL_STREAM_DRAW, GL_STATIC_DRAW});
    trace << "buffer(" << context << ",'" << name << "'," << size << "," << usage << ") ";
    const int description[3] = {size, static_cast<int>(usage), 0};

    bool needInit = false;
    model.Eviction(context);
    const int found = model.Find(kBuffers, context, description, name);
    IGLBuffer2* buffer =
        manager->CreateBuffer(holders[context], name.c_str(), size, usage, nullptr, &needInit);
    const void* object = static_cast<GLBuffer*>(buffer);
    if (!Answered(kBuffers, manager->vBuffers, object, found, needInit, context, name, description, why))
        return false;
    handedOut.push_back({kBuffers, context, TextureParams(), buffer, object});
    return true;
}

void PoolModelTest::HandBackStep(size_t index, std::ostringstream& trace) {
    HandedOut item = handedOut[index];
    handedOut.erase(handedOut.begin() + static_cast<long>(index));
    trace << (item.pool == kTextures ? "free-texture(" : "free-buffer(") << item.context << ") ";
    // An object goes back with its own context current, as the caller's GL calls need.
    MakeCurrent(item.context);
    if (item.pool == kTextures)
        manager->FreeTexture(item.texture);
    else
        manager->FreeBuffer(item.buffer);
    model.HandBack(item.pool, item.object, item.context);
}

bool PoolModelTest::Step(std::mt19937& random, std::ostringstream& trace, std::string& why) {
    const int context = static_cast<int>(random() % 2);
    const unsigned int choice = static_cast<unsigned int>(random() % 100);
    if (choice < 26) {
        MakeCurrent(context);
        return CreateTextureStep(context, random, trace, why);
    }
    if (choice < 38) {
        MakeCurrent(context);
        return CreateBufferStep(context, random, trace, why);
    }
    if (choice < 75) {
        if (!handedOut.empty()) HandBackStep(random() % handedOut.size(), trace);
        return true;
    }
    if (choice < 83) {
        if (clockGoesBack && random() % 3 == 0) {
            const uint64_t back = Pick<uint64_t>(random, {1, 1, 1000, 59999, 60001});
            trace << "clock-" << back << " ";
            SetClock(clockMs - back);
            return true;
        }
        const uint64_t jump =
            Pick<uint64_t>(random, {0, 1, 1000, 30000, 59999, 60000, 60001, 120000, random() % 200000});
        trace << "clock+" << jump << " ";
        SetClock(clockMs + jump);
        return true;
    }
    if (choice < 87) {
        const int budget = Pick(random, {-1, 0, 100, 300, 600, 100000, 100000, 100000, 100000, 100000});
        trace << "budget=" << budget << " ";
        manager->nMaxCacheSize = budget;
        model.budget = budget;
        return true;
    }
    if (choice < 91) {
        // The three pool flags with any of the others, which name no pool.
        const unsigned int flags = (random() % 8) | (random() % 2 ? 0x18u : 0u) | (random() % 2 ? 2u : 0u);
        trace << "clear(" << context << "," << flags << ") ";
        MakeCurrent(context);
        manager->ClearUnusedResourcesFromCache(holders[context], flags);
        model.ClearFromCache(context, flags);
        return true;
    }
    if (choice < 96) {
        // The context goes out of use, or comes back into it.
        trace << (model.inUse[context] ? "release(" : "get(") << context << ") ";
        MakeCurrent(context);
        if (model.inUse[context]) {
            manager->ReleaseSharedContext(holders[context]);
        } else {
            IGLContext* again = context == 0 ? manager->GetSharedContext(GLContext{HostCGL()})
                                             : manager->GetSharedContext(GLContext{nullptr});
            if (again != holders[context]) {
                why = "GetSharedContext answered another wrapper";
                return false;
            }
        }
        model.inUse[context] = !model.inUse[context];
        return true;
    }
    const int freeMemory = Pick(random, {79999, 80000, 1000000, 1000000, 1000000, 1000000});
    trace << "free-memory=" << freeMemory << " ";
    ReportFreeMemory(freeMemory);
    model.freeMemory = freeMemory;
    return true;
}

void PoolModelTest::Drain() {
    std::ostringstream ignored;
    while (!handedOut.empty())
        HandBackStep(handedOut.size() - 1, ignored);
    for (int context = 0; context < 2; ++context) {
        if (!model.inUse[context]) continue;
        MakeCurrent(context);
        manager->ReleaseSharedContext(holders[context]);
        model.inUse[context] = false;
    }
    MakeCurrent(0);
    manager->ClearUnusedResourcesFromCache(holders[0], 0xFF);
    model.ClearFromCache(0, 0xFF);
}

void PoolModelTest::RunSequences(unsigned int seed, int sequences) {
    const int kSteps = 60;
    std::mt19937 random(seed);
    for (int sequence = 0; sequence < sequences; ++sequence) {
        model = PoolModel();
        // Mostly a budget that the sequence stays under, so that idle records live on to be
        // handed out again; otherwise one that the newest-first walk keeps enforcing.
        model.budget = Pick(random, {100000, 100000, 100000, 100000, 300, 100, -1});
        ReportFreeMemory(model.freeMemory);
        manager->nMaxCacheSize = model.budget;
        // Every fourth sequence runs across the wrap of the 32-bit millisecond count.
        const uint64_t start = sequence % 4 == 3 ? (uint64_t(1) << 32) - 150000 + random() % 100000
                                                 : uint64_t(1000000) + random() % 1000000;
        SetClock(start);
        std::ostringstream trace;
        for (int step = 0; step < kSteps; ++step) {
            std::string why;
            if (!Step(random, trace, why) || !Matches(why)) {
                FAIL() << "sequence " << sequence << ", step " << step << ": " << why
                       << "\n  steps: " << trace.str();
            }
        }
        Drain();
        std::string why;
        ASSERT_TRUE(Matches(why)) << "sequence " << sequence << " after draining: " << why;
        ASSERT_TRUE(manager->vTextures.empty() && manager->vBuffers.empty());
    }
}

TEST_F(PoolModelTest, PoolsFollowTheLinearModelThroughRandomSequences) {
    RunSequences(20261224, 2000);
}

TEST_F(PoolModelTest, PoolsFollowTheLinearModelWhenTheClockIsSetBack) {
    clockGoesBack = true;
    RunSequences(20261225, 1000);
}

} // namespace
