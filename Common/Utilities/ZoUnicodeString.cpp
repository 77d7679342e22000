/*
 * Converts wide text to and from 8-bit text, through the current locale or as UTF-8. The
 * conversions out and FromUTF8 fill a temporary malloc buffer, pass it to init with an explicit
 * length, then free it. Failed conversions out give an empty string, while FromUTF8 also reports
 * false.
 */
#include "Common/Utilities/ZoUnicodeString.h"

#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/Utf8Codec.h"
#include "Common/Utilities/ZoString.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

ZoUnicodeString::ZoUnicodeString(const char* text, uint64_t length) {
    *this = ZoString(text, length).GetUnicode();
}

ZoString ZoUnicodeString::GetMultibyteString() const {
    ZoString result;
    if (IsEmpty()) return result;
    // Measured first: a fixed buffer of two bytes per character would cut text whose characters
    // need more in the locale's encoding.
    const size_t count = std::wcstombs(nullptr, ConstData(), 0);
    // wcstombs gives -1 for a character the locale cannot express; adding one to that would wrap
    // to a zero-byte allocation.
    if (count == static_cast<size_t>(-1) || count == 0 || count == SIZE_MAX) return result;
    char* buffer = static_cast<char*>(std::malloc(count + 1));
    if (!buffer) return result;
    // The extra byte holds the terminator, which the returned count excludes. Conversion stops at
    // the first zero character, unlike ToUTF8, which goes by Size().
    const size_t converted = std::wcstombs(buffer, ConstData(), count + 1);
    if (converted != static_cast<size_t>(-1)) result.init(buffer, converted);
    std::free(buffer);
    return result;
}

ZoString ZoUnicodeString::ToUTF8() const {
    ZoString result;
    // Dividing first keeps the multiplication and the extra byte below from wrapping.
    if (IsEmpty() || Size() > SIZE_MAX / Utf8Codec::kMaxBytesPerCodePoint - 1) return result;
    // Checked above: the buffer's size fits size_t.
    const size_t size = MemorySize(Size());
    char* buffer = static_cast<char*>(std::malloc(size * Utf8Codec::kMaxBytesPerCodePoint + 1));
    if (!buffer) return result;
    const ptrdiff_t written = Utf8Codec::Encode(Data(), size, buffer);
    if (written > 0) result.init(buffer, static_cast<uint64_t>(written));
    std::free(buffer);
    return result;
}

bool ZoUnicodeString::FromUTF8(const char* text, uint64_t length) {
    // Cleared first, so every early return leaves the string empty.
    Clear();
    if (!text) return true;
    if (length == maxLen) length = std::strlen(text);
    if (length == 0) return true;
    // One wide character per byte is enough: three bytes encoding U+20AC decode to one.
    if (length > SIZE_MAX / sizeof(wchar_t) - 1) return false;
    // Checked above: the buffer's size fits size_t.
    wchar_t* buffer = static_cast<wchar_t*>(std::malloc(MemorySize((length + 1) * sizeof(wchar_t))));
    if (!buffer) return false;
    const ptrdiff_t count = Utf8Codec::Decode(text, MemorySize(length), buffer);
    // A negative count stops here, before the unsigned cast could make it huge.
    const bool ok = count >= 0 && init(buffer, static_cast<uint64_t>(count));
    std::free(buffer);
    return ok;
}

ZoString ZoUnicodeString::ToUTF16(bool) const {
    return ZoString();
}

void ZoUnicodeString::FromUTF16(void*, bool, unsigned long) {}

ZoUnicodeString ZoUnicodeString::FromFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    ZoUnicodeString result = FormatLimited(format, args);
    va_end(args);
    return result;
}
