#include "Common/Logging/DynamicLog.h"

#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/Preferences.h>
#include <GantryPlatform/UserNotification.h>

bool g_bTurnOnDynamicLog = false;

void InitLogs() {
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "DynamicLog", kCFStringEncodingUTF8);
    CFStringRef domain =
        CFStringCreateWithCString(kCFAllocatorDefault, "com.velmora.Common", kCFStringEncodingUTF8);
    if (key && domain) {
        CFTypeRef value = CFPreferencesCopyAppValue(key, domain);
        if (value && CFGetTypeID(value) == CFStringGetTypeID()) {
            // Only the first character counts, and only a lower-case 'y' turns logging on.
            CFStringRef text = static_cast<CFStringRef>(value);
            g_bTurnOnDynamicLog = CFStringGetLength(text) > 0 && CFStringGetCharacterAtIndex(text, 0) == 'y';
        }
        if (value) CFRelease(value);
    }
    if (key) CFRelease(key);
    if (domain) CFRelease(domain);
}

void ShowDynamicLogWarningDialog(bool& bDynamicLogWarningShown) {
    if (bDynamicLogWarningShown || !g_bTurnOnDynamicLog) return;
    bDynamicLogWarningShown = true;
    // No time-out, no icon, sound or localisation, the default button; no answer is used.
    CFUserNotificationDisplayNotice(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr,
                                    CFSTR("VelmoraFX"),
                                    CFSTR("Dynamic logs are turned on. Performance will be poor."), nullptr);
}
