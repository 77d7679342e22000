// Critical regions: re-entry by the holder, exclusion of other threads, timed
// waits, and error codes instead of undefined behaviour.

#include <GantryPlatform/Multiprocessing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The result of a timed enter tried on another thread (left again at once when
// it succeeds).
OSStatus EnterFromOtherThread(MPCriticalRegionID region, Duration timeout) {
    OSStatus status = noErr;
    std::thread([&] {
        status = MPEnterCriticalRegion(region, timeout);
        if (status == noErr) MPExitCriticalRegion(region);
    }).join();
    return status;
}

} // namespace

// Guards against a lock that deadlocks on re-entry or frees on the first exit.
TEST(CriticalRegion, HolderEntersAgainAndOthersWaitUntilItsLastExit) {
    MPCriticalRegionID region = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationForever), noErr);
    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationForever), noErr);

    EXPECT_EQ(EnterFromOtherThread(region, 5), kMPTimeoutErr);
    ASSERT_EQ(MPExitCriticalRegion(region), noErr);
    EXPECT_EQ(EnterFromOtherThread(region, 5), kMPTimeoutErr) << "freed after one of two exits";
    EXPECT_EQ(EnterFromOtherThread(region, kDurationImmediate), kMPTimeoutErr);
    EXPECT_EQ(EnterFromOtherThread(region, -2000), kMPTimeoutErr) << "2000 microseconds";
    ASSERT_EQ(MPExitCriticalRegion(region), noErr);
    EXPECT_EQ(EnterFromOtherThread(region, kDurationForever), noErr);
    EXPECT_EQ(EnterFromOtherThread(region, kDurationImmediate), noErr);
    EXPECT_EQ(MPDeleteCriticalRegion(region), noErr);
}

// Guards against lost exclusion between threads that nest their entries.
TEST(CriticalRegion, ThreadsWaitingWithoutLimitAreExcludedFromEachOther) {
    MPCriticalRegionID region = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
    int counter = 0; // guarded only by the region
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                MPEnterCriticalRegion(region, kDurationForever);
                MPEnterCriticalRegion(region, kDurationForever);
                const int seen = counter;
                counter = seen + 1;
                MPExitCriticalRegion(region);
                MPExitCriticalRegion(region);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 6 * 500);
    EXPECT_EQ(MPDeleteCriticalRegion(region), noErr);
}

// Guards against an exit by a thread that does not hold the region freeing it
// for the real holder's rivals.
TEST(CriticalRegion, ExitByANonHolderIsRefused) {
    MPCriticalRegionID region = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
    EXPECT_EQ(MPExitCriticalRegion(region), kMPInsufficientResourcesErr) << "nobody holds it";

    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationForever), noErr);
    OSStatus exitByOther = noErr;
    std::thread([&] { exitByOther = MPExitCriticalRegion(region); }).join();
    EXPECT_EQ(exitByOther, kMPInsufficientResourcesErr);
    EXPECT_EQ(EnterFromOtherThread(region, 5), kMPTimeoutErr) << "still held by this thread";
    EXPECT_EQ(MPExitCriticalRegion(region), noErr);
    EXPECT_EQ(MPDeleteCriticalRegion(region), noErr);
}

// Guards against crashes on null or deleted regions, and waiters left asleep on
// a deleted one.
TEST(CriticalRegion, NullAndDeletedRegionsGiveErrorCodes) {
    EXPECT_EQ(MPCreateCriticalRegion(nullptr), paramErr);
    MPCriticalRegionID deleted = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&deleted), noErr);
    ASSERT_EQ(MPDeleteCriticalRegion(deleted), noErr);
    // A newer region must not be reachable through the deleted one's ID, even
    // when it gets the same memory.
    MPCriticalRegionID newer = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&newer), noErr);
    for (MPCriticalRegionID bad : {MPCriticalRegionID(nullptr), deleted}) {
        EXPECT_EQ(MPEnterCriticalRegion(bad, kDurationForever), kMPInvalidIDErr);
        EXPECT_EQ(MPExitCriticalRegion(bad), kMPInvalidIDErr);
        EXPECT_EQ(MPDeleteCriticalRegion(bad), kMPInvalidIDErr);
    }
    EXPECT_EQ(MPDeleteCriticalRegion(newer), noErr);

    MPCriticalRegionID held = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&held), noErr);
    ASSERT_EQ(MPEnterCriticalRegion(held, kDurationForever), noErr);
    OSStatus waiter = noErr;
    std::thread thread([&] { waiter = MPEnterCriticalRegion(held, kDurationForever); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it start waiting
    ASSERT_EQ(MPDeleteCriticalRegion(held), noErr);
    thread.join();
    // Deleted while waiting, or before it looked the region up.
    EXPECT_TRUE(waiter == kMPDeletedErr || waiter == kMPInvalidIDErr) << waiter;
    EXPECT_EQ(MPExitCriticalRegion(held), kMPInvalidIDErr);
}

// Guards against a handle that outlived its region reaching a newer region that took over
// its place, and against handles of other kinds (or made-up values) being taken for
// regions. Enough regions come and go to reuse every place many times.
TEST(CriticalRegion, OldAndForeignHandlesNeverNameALiveRegion) {
    std::vector<MPCriticalRegionID> deleted;
    for (int round = 0; round < 2000; ++round) {
        MPCriticalRegionID region = nullptr;
        ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
        ASSERT_EQ(MPDeleteCriticalRegion(region), noErr);
        deleted.push_back(region);
    }
    std::vector<MPCriticalRegionID> live(300, nullptr);
    for (MPCriticalRegionID& region : live)
        ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
    for (MPCriticalRegionID region : deleted)
        ASSERT_EQ(MPEnterCriticalRegion(region, kDurationImmediate), kMPInvalidIDErr);
    // Values a caller might pass by mistake: the platform's other handles are spaced like
    // aligned addresses, and an address of ours is not a handle either.
    int notARegion = 0;
    for (uintptr_t value : {uintptr_t(0x10000), uintptr_t(0x10010), uintptr_t(0x18),
                            reinterpret_cast<uintptr_t>(&notARegion), ~uintptr_t(0)})
        EXPECT_EQ(MPEnterCriticalRegion(reinterpret_cast<MPCriticalRegionID>(value), 0), kMPInvalidIDErr);
    for (MPCriticalRegionID region : live) {
        ASSERT_EQ(MPEnterCriticalRegion(region, kDurationImmediate), noErr);
        ASSERT_EQ(MPExitCriticalRegion(region), noErr);
        ASSERT_EQ(MPDeleteCriticalRegion(region), noErr);
    }
}
