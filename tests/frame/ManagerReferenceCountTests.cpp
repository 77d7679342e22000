// Reference counting of the resource manager: the value each call returns, Free run
// through the interface exactly once per fall to 0, and atomic changes under threads.

#include "Gantry/Singletons.h"

#include <Gantry/ExportedFunctions.h>
#include <Gantry/Identities.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts the calls of Free that reach the most derived override, so a Release that
// called a fixed implementation instead of the interface's slot would show 0.
class CountingManager : public ResourceManagerGL {
public:
    void Free() override { nFreeCalls.fetch_add(1); }
    std::atomic<int> nFreeCalls{0};
};

// Guards against a wrong count from the exported getter and Release, and against Free
// running on a non-final Release or the object being unusable after a fall to 0.
TEST(ManagerReferenceCount, ExportedGetterAndReleaseCountFromZeroAgain) {
    IResourceManagerGL* first = GetResourceManagerGL();
    IResourceManagerGL* second = GetResourceManagerGL();
    ASSERT_EQ(static_cast<IResourceManagerGL*>(&g_ResourceManager), first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1ul, second->Release());
    EXPECT_EQ(0ul, first->Release());

    IResourceManagerGL* third = GetResourceManagerGL();
    EXPECT_EQ(first, third);
    EXPECT_EQ(2ul, third->AddRef());
    EXPECT_EQ(1ul, third->Release());
    EXPECT_EQ(0ul, third->Release());
}

TEST(ManagerReferenceCount, FallToZeroRunsFreeThroughTheInterfaceOnce) {
    CountingManager manager;
    IResourceManagerGL* m = &manager;
    EXPECT_EQ(1ul, m->AddRef());
    EXPECT_EQ(2ul, m->AddRef());
    EXPECT_EQ(1ul, m->Release());
    EXPECT_EQ(0, manager.nFreeCalls.load());
    EXPECT_EQ(0ul, m->Release());
    EXPECT_EQ(1, manager.nFreeCalls.load());

    // A second fall to 0 frees again.
    EXPECT_EQ(1ul, m->AddRef());
    EXPECT_EQ(0ul, m->Release());
    EXPECT_EQ(2, manager.nFreeCalls.load());
}

// Guards against a Release more than referenced leaving the count below 0, after which
// the last-reference clean-up would never run again.
TEST(ManagerReferenceCount, ReleaseAtZeroChangesNothing) {
    CountingManager manager;
    IResourceManagerGL* m = &manager;
    EXPECT_EQ(0ul, m->Release());
    EXPECT_EQ(0ul, m->Release());
    EXPECT_EQ(0, manager.nFreeCalls.load());
    EXPECT_EQ(1ul, m->AddRef());
    EXPECT_EQ(0ul, m->Release());
    EXPECT_EQ(1, manager.nFreeCalls.load());
}

// Guards against the manager taking no reference for a successful query through a
// higher level, or one for a refused query.
TEST(ManagerReferenceCount, QueryInterfaceTakesOneReferenceOnSuccessOnly) {
    CountingManager manager;
    manager.AddRef();
    void* out = nullptr;
    EXPECT_EQ(S_OK, manager.QueryInterface(IID_ResourceManagerGL2, &out));
    EXPECT_EQ(static_cast<void*>(&manager), out);
    EXPECT_EQ(E_NOINTERFACE, manager.QueryInterface(IID_GLTexture, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1ul, manager.Release());
    EXPECT_EQ(0ul, manager.Release());
    EXPECT_EQ(1, manager.nFreeCalls.load());
}

// Guards against lost updates: with one reference held throughout, threads adding and
// dropping references must never bring the count to 0, and the final Release must.
TEST(ManagerReferenceCount, ConcurrentChangesAreAtomic) {
    CountingManager manager;
    manager.AddRef();
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&manager] {
            for (int i = 0; i < kRounds; ++i) {
                manager.AddRef();
                void* out = nullptr;
                manager.QueryInterface(IID_ResourceManagerGL3, &out);
                manager.Release();
                manager.Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, manager.nFreeCalls.load());
    EXPECT_EQ(0ul, manager.Release());
    EXPECT_EQ(1, manager.nFreeCalls.load());
}

} // namespace
