/*
 * Display services: one display per DRM device of the machine
 * (/sys/class/drm/cardN), numbered 1.. in the order of N. The registry
 * property "IOFBMemorySize" of a display's service is a CFNumber with the
 * device's video memory in bytes, read from device/mem_info_vram_total where
 * the driver offers it. A machine without DRM devices has no displays.
 */
#ifndef GANTRYPLATFORM_DISPLAYS_H
#define GANTRYPLATFORM_DISPLAYS_H

#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

typedef uint32_t CGDirectDisplayID;
typedef uint32_t CGOpenGLDisplayMask;
typedef int32_t CGError;
typedef uint32_t io_service_t;
typedef uint32_t IOOptionBits;

enum { kCGNullDirectDisplay = 0 };

enum { kCGErrorSuccess = 0, kCGErrorFailure = 1000, kCGErrorIllegalArgument = 1001 };

/* The first display, or kCGNullDirectDisplay when there is none. */
GANTRY_PLATFORM_API CGDirectDisplayID CGMainDisplayID(void);
/* Bit (id - 1) for displays 1 to 32; 0 for an unknown display. */
GANTRY_PLATFORM_API CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display);
/* With a null array only *count is set (the number of displays); otherwise
 * up to maxDisplays IDs are written and *count is the number written. A null
 * count gives kCGErrorIllegalArgument. */
GANTRY_PLATFORM_API CGError CGGetActiveDisplayList(uint32_t maxDisplays, CGDirectDisplayID* displays,
                                                   uint32_t* count);
/* The registry service of a display (never to be released); 0 for an
 * unknown display. */
GANTRY_PLATFORM_API io_service_t CGDisplayIOServicePort(CGDirectDisplayID display);
/* A new object for a property of a service, or null. Only "IOFBMemorySize"
 * is known. */
GANTRY_PLATFORM_API CFTypeRef IORegistryEntryCreateCFProperty(io_service_t entry, CFStringRef key,
                                                              CFAllocatorRef allocator, IOOptionBits options);

/* Test only: presents `count` displays whose video memory in bytes are the
 * values of the array (a value below 0: a display without the property).
 * A null array presents displays without the property. A negative count
 * restores the probe of the machine's devices. */
GANTRY_PLATFORM_API void GantryTestSetDisplays(const int64_t* vramBytes, int count);
/* Test only: probes the devices under another folder in place of
 * /sys/class/drm (null restores it). */
GANTRY_PLATFORM_API void GantryTestSetDisplayProbeRoot(const char* pathOrNull);

GANTRY_PLATFORM_END_C

#endif
