// Notices as one line on standard error.

#include <GantryPlatform/UserNotification.h>

#include "CFRuntime.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// The text of a notice part; line breaks become spaces so the notice stays on
// one line.
std::string OneLine(CFStringRef str) {
    if (!str || CFGetTypeID(str) != CFStringGetTypeID() || !str->utf8Valid) return std::string();
    std::string text = str->utf8;
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
    }
    return text;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

extern "C" {

SInt32 CFUserNotificationDisplayNotice(CFTimeInterval, CFOptionFlags, CFURLRef, CFURLRef, CFURLRef,
                                       CFStringRef alertHeader, CFStringRef alertMessage, CFStringRef) {
    const std::string header = OneLine(alertHeader);
    const std::string message = OneLine(alertMessage);
    if (header.empty() && message.empty()) return 0;
    std::string line = header;
    if (!header.empty() && !message.empty()) line += ": ";
    line += message;
    line += '\n';
    // One write, so the line is not interleaved with other output.
    return WriteAll(STDERR_FILENO, line) ? 0 : -1;
}

} // extern "C"
