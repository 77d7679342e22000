// Notices: one line on standard error.

#include <GantryPlatform/UserNotification.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns what one notice writes to standard error, and expects the call to report 0 whichever
// parts are null.
std::string NoticeLine(CFStringRef header, CFStringRef message) {
    testing::internal::CaptureStderr();
    const SInt32 result = CFUserNotificationDisplayNotice(0, kCFUserNotificationNoteAlertLevel, nullptr,
                                                          nullptr, nullptr, header, message, nullptr);
    // Ends the capture begun above; gtest allows one at a time, so each call must close its own
    // before the next case.
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    return written;
}

} // namespace

// Guards against notices that are lost, split over lines or crash on a
// missing part.
TEST(UserNotification, WritesOneLineToStandardError) {
    // Each line break inside a part becomes one space, so "two\nlines\r" ends in a space before
    // the closing newline. The ": " appears just when both parts exist, and with neither nothing
    // is written, not even a newline.
    const struct {
        CFStringRef header;
        CFStringRef message;
        const char* line;
    } cases[] = {
        {CFSTR("Header"), CFSTR("Something happened."), "Header: Something happened.\n"},
        {CFSTR("Header"), CFSTR("two\nlines\r"), "Header: two lines \n"},
        {nullptr, CFSTR("Only a message"), "Only a message\n"},
        {CFSTR("Only a header"), nullptr, "Only a header\n"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoticeLine(c.header, c.message), c.line);
}
