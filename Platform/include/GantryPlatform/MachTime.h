/*
 * The host clock: a monotonic count of nanoseconds (time base 1/1).
 */
#ifndef GANTRYPLATFORM_MACHTIME_H
#define GANTRYPLATFORM_MACHTIME_H

#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

typedef struct mach_timebase_info_data_t {
    uint32_t numer;
    uint32_t denom;
} mach_timebase_info_data_t;

enum { KERN_SUCCESS = 0, KERN_INVALID_ARGUMENT = 4 };

/* CLOCK_MONOTONIC in nanoseconds plus the test offset, modulo 2^64. */
GANTRY_PLATFORM_API uint64_t mach_absolute_time(void);
/* The same clock as last updated by the system's tick (CLOCK_MONOTONIC_COARSE, plus the
 * test offset): never ahead of mach_absolute_time and behind it by at most one tick
 * (a few milliseconds), for a fraction of the cost. For counts of milliseconds. */
GANTRY_PLATFORM_API uint64_t mach_approximate_time(void);
/* Fills 1/1 and returns KERN_SUCCESS; KERN_INVALID_ARGUMENT for null. */
GANTRY_PLATFORM_API int mach_timebase_info(mach_timebase_info_data_t* info);

/* Test only: shifts every later reading of the clock by the given amount, so
 * that ageing and the wrap of 32-bit millisecond counts can be tested without
 * waiting. 0 restores the real clock. */
GANTRY_PLATFORM_API void GantryTestSetClockOffset(int64_t nanoseconds);
/* Test only: with fixed non-zero, every later reading is exactly `nanoseconds`
 * (the offset is not added) until a call with fixed 0 lets the clock run again;
 * for tests that must know the millisecond every operation sees. */
GANTRY_PLATFORM_API void GantryTestFixClock(int fixed, uint64_t nanoseconds);

GANTRY_PLATFORM_END_C

#endif
