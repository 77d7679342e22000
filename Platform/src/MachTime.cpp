// The host clock over CLOCK_MONOTONIC, in nanoseconds, and its cheaper tick-resolution form.

#include <GantryPlatform/MachTime.h>

#include <atomic>
#include <ctime>

namespace {

std::atomic<int64_t> gClockOffset{0};
// Test only: while set, the clock stands at gFixedNanoseconds.
std::atomic<bool> gClockFixed{false};
std::atomic<uint64_t> gFixedNanoseconds{0};

uint64_t ReadClock(clockid_t clock) {
    if (gClockFixed.load(std::memory_order_relaxed)) return gFixedNanoseconds.load(std::memory_order_relaxed);
    timespec now{};
    clock_gettime(clock, &now);
    const uint64_t nanoseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
    // Unsigned addition: a negative offset wraps instead of overflowing.
    return nanoseconds + static_cast<uint64_t>(gClockOffset.load(std::memory_order_relaxed));
}

} // namespace

extern "C" {

uint64_t mach_absolute_time(void) {
    return ReadClock(CLOCK_MONOTONIC);
}

uint64_t mach_approximate_time(void) {
    return ReadClock(CLOCK_MONOTONIC_COARSE);
}

int mach_timebase_info(mach_timebase_info_data_t* info) {
    if (!info) return KERN_INVALID_ARGUMENT;
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}

void GantryTestSetClockOffset(int64_t nanoseconds) {
    gClockOffset.store(nanoseconds, std::memory_order_relaxed);
}

void GantryTestFixClock(int fixed, uint64_t nanoseconds) {
    gFixedNanoseconds.store(nanoseconds, std::memory_order_relaxed);
    gClockFixed.store(fixed != 0, std::memory_order_relaxed);
}

} // extern "C"
