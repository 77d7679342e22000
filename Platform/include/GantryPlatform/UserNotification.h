/*
 * Notices to the user. On a headless machine a notice is one line on the
 * process's standard error: "<header>: <message>" followed by a line feed
 * (only the part given when the other is null; nothing when both are).
 * Line breaks inside the texts are written as spaces, so a notice is always
 * one line. No answer is awaited.
 */
#ifndef GANTRYPLATFORM_USERNOTIFICATION_H
#define GANTRYPLATFORM_USERNOTIFICATION_H

#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

enum {
    kCFUserNotificationStopAlertLevel = 0,
    kCFUserNotificationNoteAlertLevel = 1,
    kCFUserNotificationCautionAlertLevel = 2,
    kCFUserNotificationPlainAlertLevel = 3
};

enum { kCFUserNotificationDefaultResponse = 0 };

/* Returns 0 once the line is written, -1 when it could not be written. */
GANTRY_PLATFORM_API SInt32 CFUserNotificationDisplayNotice(CFTimeInterval timeout, CFOptionFlags flags,
                                                           CFURLRef iconURL, CFURLRef soundURL,
                                                           CFURLRef localizationURL, CFStringRef alertHeader,
                                                           CFStringRef alertMessage,
                                                           CFStringRef defaultButtonTitle);

GANTRY_PLATFORM_END_C

#endif
