/*
 * Moves 8-bit text between its neighbouring forms: wide strings, CFString objects, GUIDs and
 * printf output. Storage is left to the base class, and the temporary buffers used here are freed
 * before returning. A text conversion that fails shows up as an empty string or a null
 * CFStringRef. Wide text comes in as UTF-8 but goes out through the process's locale, so a round
 * trip of non-ASCII text depends on that locale.
 */
#include "Common/Utilities/ZoString.h"

#include "Common/Utilities/ZoUnicodeString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ZoString::ZoString(const wchar_t* text, uint64_t length) {
    *this = ZoUnicodeString(text, length).ToUTF8();
}

ZoUnicodeString ZoString::GetUnicode() const {
    ZoUnicodeString result;
    if (IsEmpty()) return result;
    // With a null target mbstowcs only counts, leaving out the terminator, and stops at the first
    // zero byte; what follows one is not converted.
    const size_t count = std::mbstowcs(nullptr, ConstData(), 0);
    if (count == static_cast<size_t>(-1) || count == 0) return result;
    // Keeps (count + 1) * sizeof(wchar_t) from wrapping round.
    if (count >= SIZE_MAX / sizeof(wchar_t)) return result;
    wchar_t* buffer = static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t)));
    if (!buffer) return result;
    const size_t converted = std::mbstowcs(buffer, ConstData(), count + 1);
    if (converted != static_cast<size_t>(-1)) result.init(buffer, converted);
    std::free(buffer);
    return result;
}

ZoString ZoString::ToUTF8() const {
    return *this;
}

CFStringRef ZoString::CreateCFString() const {
    // From the bytes and their size, so that nothing after a zero byte is lost.
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(ConstData()),
                                   static_cast<CFIndex>(Size()), kCFStringEncodingUTF8, false);
}

void ZoString::FromCFString(CFStringRef text) {
    // Cleared first, so each early return below leaves an empty string.
    Clear();
    if (!text) return;
    const CFIndex length = CFStringGetLength(text);
    if (length <= 0) return;
    // Measured and converted with the byte count, so that a zero character inside the text
    // keeps the bytes after it (a C-string copy would end there).
    CFIndex size = 0;
    // The null buffer makes this call only measure. The result is the number of characters
    // converted, so anything short of length means one had no UTF-8 form.
    if (CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &size) !=
            length ||
        size <= 0)
        return;
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer) return;
    CFIndex used = 0;
    if (CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                         reinterpret_cast<uint8_t*>(buffer), size, &used) == length)
        init(buffer, static_cast<uint64_t>(used));
    std::free(buffer);
}

_GUID ZoString::GetGUID(bool* ok) const {
    _GUID guid = {};
    unsigned int values[11] = {};
    const int converted = std::sscanf(ConstData(), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                                      &values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                                      &values[6], &values[7], &values[8], &values[9], &values[10]);
    // All 11 fields must convert; the widths are upper limits, and text after the last pair is not
    // looked at.
    const bool parsed = converted == 11;
    if (parsed) {
        guid.Data1 = values[0];
        guid.Data2 = static_cast<uint16_t>(values[1]);
        guid.Data3 = static_cast<uint16_t>(values[2]);
        for (int i = 0; i < 8; ++i)
            guid.Data4[i] = static_cast<unsigned char>(values[3 + i]);
    }
    if (ok) *ok = parsed;
    return guid;
}

ZoString ZoString::FromGUID(const _GUID& guid) {
    char buffer[40];
    const int written =
        std::snprintf(buffer, sizeof(buffer), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      static_cast<unsigned>(guid.Data1 & 0xFFFFFFFFul), guid.Data2, guid.Data3, guid.Data4[0],
                      guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                      guid.Data4[6], guid.Data4[7]);
    // The text is 32 digits and 4 hyphens, so its 36 characters and the terminator fit the 40.
    return written > 0 ? ZoString(buffer, static_cast<uint64_t>(written)) : ZoString();
}

ZoString ZoString::FromFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ZoString result = FormatLimited(format, args);
    va_end(args);
    return result;
}
