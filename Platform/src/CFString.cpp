// Immutable strings of UTF-16 code units, with their UTF-8 form kept beside
// them for C-string access.

#include "CFRuntime.h"
#include "StringEncodings.h"

#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

using namespace gantry::platform;

// Builds immutable strings from bytes or UTF-16 units and converts them back out. Input is decoded
// to UTF-16 first and passed to MakeString, and this constructor then derives the UTF-8 form once,
// so later reads need no locking. Lengths, indexes and ranges count UTF-16 units, not bytes or
// characters. The public functions pass their reference through AsString, so null or another CF
// type yields an empty result. Constant strings take a separate path through a locked table that
// keeps them for the life of the process.
__CFString::__CFString(std::u16string units, bool isImmortal)
    : CFObject(kStringTypeID, isImmortal), utf16(std::move(units)) {
    if (auto encoded = EncodeUTF8(utf16)) {
        utf8 = std::move(*encoded);
        utf8Valid = true;
        // Sizes match only for pure ASCII, since any other unit costs more than one byte on
        // average: U+00E9 is 1 unit but 2 bytes. An empty string counts as ASCII.
        isASCII = utf8.size() == utf16.size();
    }
}

namespace gantry::platform {

// Units are compared as they are, without normalization: U+00E9 and "e" followed by U+0301 are
// different strings.
bool StringsEqual(const __CFString& a, const __CFString& b) {
    return a.utf16 == b.utf16;
}

} // namespace gantry::platform

namespace {

const __CFString* AsString(CFStringRef str) {
    return str && CFGetTypeID(str) == kStringTypeID ? str : nullptr;
}

std::optional<std::u16string> Decode(const char* bytes, size_t length, CFStringEncoding encoding) {
    if (encoding == kCFStringEncodingUTF8) return DecodeUTF8(bytes, length);
    if (IsSingleByteEncoding(encoding)) return DecodeSingleByte(bytes, length, encoding);
    return std::nullopt;
}

std::optional<std::string> Encode(const __CFString& str, CFStringEncoding encoding) {
    if (encoding == kCFStringEncodingUTF8) {
        // A lone surrogate has no UTF-8 form, so the conversion fails instead of substituting a
        // character.
        if (!str.utf8Valid) return std::nullopt;
        return str.utf8;
    }
    if (IsSingleByteEncoding(encoding)) return EncodeSingleByte(str.utf16, encoding);
    return std::nullopt;
}

// Passes a failed decode on as null, so callers need no check of their own. A new string starts
// with one reference, which the caller must release.
CFStringRef MakeString(std::optional<std::u16string> units) {
    if (!units) return nullptr;
    return new (std::nothrow) __CFString(std::move(*units));
}

} // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) {
    return kStringTypeID;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    // The text ends at the first zero byte; strings with embedded zeros need
    // CFStringCreateWithBytes.
    return MakeString(Decode(cStr, std::strlen(cStr), encoding));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
    // Zero bytes make an empty string before the encoding is looked at, even for one that is not
    // supported.
    if (numBytes == 0) return MakeString(std::u16string());
    if (encoding == kCFStringEncodingUTF16) {
        // UTF-16 input is taken in the machine's own byte order, and a byte order mark stays in
        // the text as an ordinary unit. An odd byte count cannot form whole units.
        if (numBytes % 2 != 0) return nullptr;
        std::u16string units(static_cast<size_t>(numBytes / 2), u'\0');
        std::memcpy(&units[0], bytes, static_cast<size_t>(numBytes));
        return MakeString(std::move(units));
    }
    return MakeString(Decode(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes), encoding));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
    std::u16string units;
    if (numChars > 0) units.assign(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars));
    return MakeString(std::move(units));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
    // The text cannot change, so a copy is the same object with one more reference, and the caller
    // still owes a release. Null stays null.
    return static_cast<CFStringRef>(CFRetain(AsString(str)));
}

CFIndex CFStringGetLength(CFStringRef str) {
    const __CFString* s = AsString(str);
    return s ? static_cast<CFIndex>(s->utf16.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index) {
    const __CFString* s = AsString(str);
    // An index out of range gives 0, which looks the same as a real zero unit in the text.
    if (!s || index < 0 || static_cast<size_t>(index) >= s->utf16.size()) return 0;
    return s->utf16[static_cast<size_t>(index)];
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
    const __CFString* s = AsString(str);
    if (!s || !buffer || range.location < 0 || range.length <= 0) return;
    const size_t location = static_cast<size_t>(range.location);
    const size_t length = static_cast<size_t>(range.length);
    // Subtracting avoids the overflow that location + length could have. With 5 units, location 3
    // and length 3, 3 exceeds 2 and nothing is copied; a range is never shortened to fit.
    if (location > s->utf16.size() || length > s->utf16.size() - location) return;
    std::memcpy(buffer, s->utf16.data() + location, length * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const __CFString* s = AsString(str);
    if (!s || !buffer || bufferSize <= 0) return false;
    const std::optional<std::string> bytes = Encode(*s, encoding);
    // The terminator needs a byte too: "abc" fits a buffer of 4 but not of 3. On failure the
    // buffer is left untouched.
    if (!bytes || bytes->size() >= static_cast<size_t>(bufferSize)) return false;
    std::memcpy(buffer, bytes->c_str(), bytes->size() + 1);
    return true;
}

// Returns the number of UTF-16 units converted and reports the bytes through usedBufLen.
// Conversion stops at the first character that cannot be encoded or does not fit, so a caller can
// continue from location plus the result.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, uint8_t, Boolean,
                         uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    if (usedBufLen) *usedBufLen = 0;
    const __CFString* s = AsString(str);
    if (!s || range.location < 0 || range.length < 0 || maxBufLen < 0) return 0;
    const size_t location = static_cast<size_t>(range.location);
    const size_t length = static_cast<size_t>(range.length);
    if (location > s->utf16.size() || length > s->utf16.size() - location) return 0;
    size_t done = 0;
    size_t used = 0;
    while (done < length) {
        // One character: a surrogate pair is converted whole or not at all.
        const char16_t unit = s->utf16[location + done];
        // A high surrogate at the very end of the range stands alone, even if its partner follows
        // in the string.
        const size_t units = unit >= 0xD800 && unit <= 0xDBFF && done + 1 < length ? 2 : 1;
        const std::u16string character = s->utf16.substr(location + done, units);
        std::optional<std::string> bytes;
        if (encoding == kCFStringEncodingUTF16)
            bytes = std::string(reinterpret_cast<const char*>(character.data()), character.size() * 2);
        else if (encoding == kCFStringEncodingUTF8)
            bytes = EncodeUTF8(character);
        else if (IsSingleByteEncoding(encoding))
            bytes = EncodeSingleByte(character, encoding);
        if (!bytes) break;
        // Without a buffer the loop only measures, and maxBufLen sets no limit. With one, used
        // never exceeds maxBufLen, so the subtraction cannot wrap: a 4-byte pair with 3 bytes left
        // ends the loop and neither unit is counted.
        if (buffer) {
            if (bytes->size() > static_cast<size_t>(maxBufLen) - used) break;
            std::memcpy(buffer + used, bytes->data(), bytes->size());
        }
        used += bytes->size();
        done += units;
    }
    if (usedBufLen) *usedBufLen = static_cast<CFIndex>(used);
    return static_cast<CFIndex>(done);
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    const __CFString* s = AsString(str);
    if (!s || !s->utf8Valid) return nullptr;
    // ASCII text has the same bytes in UTF-8 and the single-byte encodings, so the stored form
    // serves both. The pointer belongs to the string and is valid only while the string lives.
    if (encoding == kCFStringEncodingUTF8 || (s->isASCII && IsSingleByteEncoding(encoding)))
        return s->utf8.c_str();
    return nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    // One UTF-16 unit takes at most 3 UTF-8 bytes (a surrogate pair takes 4
    // for 2 units).
    CFIndex bytesPerUnit = 0;
    if (encoding == kCFStringEncodingUTF8)
        bytesPerUnit = 3;
    else if (encoding == kCFStringEncodingUTF16)
        bytesPerUnit = 2;
    else if (IsSingleByteEncoding(encoding))
        bytesPerUnit = 1;
    // Dividing the limit checks for overflow before multiplying. The result leaves out a
    // terminator: 10 units in UTF-8 give 30, so a C-string buffer needs 31.
    if (bytesPerUnit == 0 || length < 0 || length > std::numeric_limits<CFIndex>::max() / bytesPerUnit)
        return kCFNotFound;
    return length * bytesPerUnit;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    if (!cStr) return nullptr;
    // Interned for the life of the process; the table is never destroyed so
    // constants stay valid during static destruction.
    static std::mutex* mutex = new std::mutex;
    static auto* table = new std::map<std::string, const __CFString*>;
    // Look-up and insertion share one lock, so two threads asking for the same text get the same
    // pointer.
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = table->find(cStr);
    if (it != table->end()) return it->second;
    std::optional<std::u16string> units = DecodeUTF8(cStr, std::strlen(cStr));
    if (!units) return nullptr;
    // Marking it immortal makes CFRelease ignore it; otherwise an unbalanced release could free a
    // string the table still hands out.
    const __CFString* constant = new (std::nothrow) __CFString(std::move(*units), true);
    if (!constant) return nullptr;
    table->emplace(cStr, constant);
    return constant;
}

} // extern "C"
