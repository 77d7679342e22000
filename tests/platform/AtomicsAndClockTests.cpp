// Atomic counters and the host clock.

#include <GantryPlatform/MachTime.h>
#include <GantryPlatform/Multiprocessing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

// Guards against returning the new value (the reference counts of the library
// depend on the value before the change) and against overflow at the limits.
TEST(AtomicCounters, ReturnTheValueBeforeTheChange) {
    const struct {
        SInt32 start;
        bool increment;
        SInt32 after;
    } cases[] = {{0, true, 1},
                 {1, false, 0},
                 {0, false, -1},
                 {INT32_MAX, true, INT32_MIN},
                 {INT32_MIN, false, INT32_MAX}};
    for (const auto& c : cases) {
        SInt32 value = c.start;
        const SInt32 returned = c.increment ? IncrementAtomic(&value) : DecrementAtomic(&value);
        EXPECT_EQ(returned, c.start);
        EXPECT_EQ(value, c.after);
    }
    EXPECT_EQ(IncrementAtomic(nullptr), 0);
    EXPECT_EQ(DecrementAtomic(nullptr), 0);
}

namespace {

// Runs `change` kPerThread times on each of kThreads threads and returns every
// value it returned, sorted.
constexpr int kThreads = 8;
constexpr int kPerThread = 5000;

std::vector<SInt32> ReturnedValues(SInt32 (*change)(SInt32*), SInt32* counter) {
    std::vector<std::vector<SInt32>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                seen[static_cast<size_t>(t)].push_back(change(counter));
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<SInt32> all;
    for (const auto& values : seen)
        all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace

// Guards against lost updates between threads: the changes must see every
// previous value exactly once.
TEST(AtomicCounters, AreAtomicAcrossThreads) {
    constexpr SInt32 total = kThreads * kPerThread;
    std::vector<SInt32> expectedUp(total);
    std::vector<SInt32> expectedDown(total);
    for (SInt32 i = 0; i < total; ++i) {
        expectedUp[static_cast<size_t>(i)] = i;
        expectedDown[static_cast<size_t>(i)] = i + 1;
    }
    SInt32 counter = 0;
    EXPECT_EQ(ReturnedValues(IncrementAtomic, &counter), expectedUp);
    EXPECT_EQ(counter, total);
    EXPECT_EQ(ReturnedValues(DecrementAtomic, &counter), expectedDown);
    EXPECT_EQ(counter, 0);
}

// Guards against a clock in other units than nanoseconds or a test offset that
// does not reach every reading.
TEST(MachTime, NanosecondClockWithTestOffset) {
    mach_timebase_info_data_t info{0, 0};
    ASSERT_EQ(mach_timebase_info(&info), KERN_SUCCESS);
    EXPECT_EQ(info.numer, 1u);
    EXPECT_EQ(info.denom, 1u);
    EXPECT_EQ(mach_timebase_info(nullptr), KERN_INVALID_ARGUMENT);

    const uint64_t before = mach_absolute_time();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint64_t later = mach_absolute_time();
    EXPECT_GE(later - before, 2000000u) << "not nanoseconds";

    const int64_t hour = 3600LL * 1000000000LL;
    GantryTestSetClockOffset(hour);
    const uint64_t shifted = mach_absolute_time();
    EXPECT_GE(shifted - later, static_cast<uint64_t>(hour));
    EXPECT_LT(shifted - later, static_cast<uint64_t>(hour) + 60ull * 1000000000ull);

    // An offset that carries the millisecond count past 2^32 lets tick-count
    // users see the 32-bit wrap.
    const uint64_t wrapAt = (1ull << 32) * 1000000ull;
    GantryTestSetClockOffset(static_cast<int64_t>(wrapAt - later) - 5000000);
    const uint32_t ticksBefore = static_cast<uint32_t>(mach_absolute_time() / 1000000);
    GantryTestSetClockOffset(static_cast<int64_t>(wrapAt - later) + 5000000);
    const uint32_t ticksAfter = static_cast<uint32_t>(mach_absolute_time() / 1000000);
    EXPECT_GT(ticksBefore, 0xFFFFFF00u);
    EXPECT_LT(ticksAfter, 0x100u);
    EXPECT_GE(static_cast<uint32_t>(ticksAfter - ticksBefore), 10u);

    GantryTestSetClockOffset(0);
    const uint64_t restored = mach_absolute_time();
    EXPECT_GE(restored, later);
    EXPECT_LT(restored - later, static_cast<uint64_t>(hour));
}

// Guards against the tick-resolution clock running ahead of the exact one (a tick count
// stamped ahead of a later reading would look about 49 days old), lagging by more than a
// tick or so, or missing the test offset and the fixed test clock.
TEST(MachTime, ApproximateClockNeverAheadAndFollowsTheTestClock) {
    for (int i = 0; i < 1000; ++i) {
        const uint64_t approximate = mach_approximate_time();
        const uint64_t exact = mach_absolute_time();
        ASSERT_LE(approximate, exact);
        ASSERT_LT(exact - approximate, 1000000000ull) << "a second behind";
    }
    const uint64_t before = mach_approximate_time();
    const int64_t hour = 3600LL * 1000000000LL;
    GantryTestSetClockOffset(hour);
    EXPECT_GE(mach_approximate_time() - before, static_cast<uint64_t>(hour));
    GantryTestSetClockOffset(0);
    GantryTestFixClock(1, 123456789u);
    EXPECT_EQ(mach_approximate_time(), 123456789u);
    GantryTestFixClock(0, 0);
    EXPECT_LT(mach_approximate_time() - before, static_cast<uint64_t>(hour));
}
