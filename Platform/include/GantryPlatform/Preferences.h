/*
 * Application preferences: the root dictionary of the property list
 * <user preferences folder>/<applicationID>.plist (XML or binary; the name is
 * matched without regard to case, and a link in place of the file is not
 * followed). Nothing is cached; every read opens the file.
 */
#ifndef GANTRYPLATFORM_PREFERENCES_H
#define GANTRYPLATFORM_PREFERENCES_H

#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

/* A new object for the value of `key`: a CFString for a string, a CFNumber
 * for an integer (64-bit) or a real (double), a CFBoolean for a boolean.
 * Null when the file, the key or a supported value is missing, or when the
 * application ID is not a plain file name (empty, ".", "..", or holding a
 * "/"). The caller releases the result. */
GANTRY_PLATFORM_API CFTypeRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
/* Nothing is cached, so this only checks its argument: true for a string. */
GANTRY_PLATFORM_API Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);

GANTRY_PLATFORM_END_C

#endif
