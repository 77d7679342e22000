/*
 * Basic types, status codes and the export macro shared by every header of
 * the platform library. C and C++ compatible.
 */
#ifndef GANTRYPLATFORM_PLATFORMTYPES_H
#define GANTRYPLATFORM_PLATFORMTYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(GANTRY_PLATFORM_BUILD)
#define GANTRY_PLATFORM_API __attribute__((visibility("default")))
#else
#define GANTRY_PLATFORM_API
#endif

#ifdef __cplusplus
#define GANTRY_PLATFORM_BEGIN_C extern "C" {
#define GANTRY_PLATFORM_END_C }
#else
#define GANTRY_PLATFORM_BEGIN_C
#define GANTRY_PLATFORM_END_C
#endif

typedef unsigned char Boolean;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef uint16_t UniChar;
typedef int32_t OSStatus;
typedef int16_t OSErr;

/* Status codes used by the folder, preference and lock services. */
enum {
    noErr = 0,
    ioErr = -36,    /* a folder could not be created or read */
    bdNamErr = -37, /* a path does not fit the caller's buffer */
    fnfErr = -43,   /* a folder does not exist and was not to be created */
    paramErr = -50  /* null pointer, zero size or unknown selector */
};

#endif
