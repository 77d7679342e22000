/*
 * Critical regions and atomic counters.
 *
 * A critical region is a lock that its holding thread may enter again; it is
 * free once the holder has left it as often as it entered. IDs are checked
 * against the live regions, so a null or deleted ID gives kMPInvalidIDErr.
 */
#ifndef GANTRYPLATFORM_MULTIPROCESSING_H
#define GANTRYPLATFORM_MULTIPROCESSING_H

#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

typedef struct OpaqueMPCriticalRegionID* MPCriticalRegionID;

/* A wait: positive values are milliseconds, negative values microseconds,
 * 0 does not wait, kDurationForever waits without limit. */
typedef int32_t Duration;
enum {
    kDurationImmediate = 0,
    kDurationForever = 0x7FFFFFFF,
    kDurationMillisecond = 1,
    kDurationMicrosecond = -1
};

enum {
    kMPInvalidIDErr = -29292,             /* null or deleted region */
    kMPInsufficientResourcesErr = -29294, /* exit by a thread that does not hold it;
                                             also: no memory for a new region */
    kMPDeletedErr = -29295,               /* deleted while the caller waited */
    kMPTimeoutErr = -29296                /* the wait expired */
};

GANTRY_PLATFORM_API OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region);
/* Waits up to `timeout` for the region; the holder enters again at once. */
GANTRY_PLATFORM_API OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout);
/* Undoes one entry of the calling thread; kMPInsufficientResourcesErr when
 * the calling thread does not hold the region. */
GANTRY_PLATFORM_API OSStatus MPExitCriticalRegion(MPCriticalRegionID region);
/* Deletes the region; threads waiting for it return kMPDeletedErr. */
GANTRY_PLATFORM_API OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region);

/* Atomic with respect to every thread; both return the value before the
 * change. A null pointer changes nothing and returns 0. */
GANTRY_PLATFORM_API SInt32 IncrementAtomic(SInt32* value);
GANTRY_PLATFORM_API SInt32 DecrementAtomic(SInt32* value);
GANTRY_PLATFORM_API SInt32 AddAtomic(SInt32 amount, SInt32* value);

GANTRY_PLATFORM_END_C

#endif
