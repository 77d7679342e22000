/*
 * Converts text between UTF-16 code units and bytes, in UTF-8 or in one of three single-byte
 * encodings. Each conversion builds its result in a local string and returns nothing at all once a
 * character or byte cannot be converted, so a caller never sees half a text. Both single-byte
 * directions share one table of the upper 128 MacRoman characters: decoding indexes it, encoding
 * searches it. No state is kept between calls.
 */
#include "StringEncodings.h"

#include <GantryShared/Utf8.h>

namespace gantry::platform {
namespace {

// MacRoman bytes 0x80 to 0xFF (0xDB is the euro sign, as in current tables).
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

} // namespace

std::optional<std::u16string> DecodeUTF8(const char* bytes, size_t length) {
    std::u16string units;
    // One unit per byte is always enough: one to three bytes give one unit, and four bytes give
    // two.
    units.reserve(length);
    const bool decoded = gantry::utf8::ForEachCodePoint(bytes, length, [&](uint32_t c) {
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits give 0xD83D and its lower ten 0xDE00.
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    });
    if (!decoded) return std::nullopt;
    return units;
}

std::optional<std::string> EncodeUTF8(const std::u16string& units) {
    std::string out;
    // A lower bound only, since characters outside ASCII take more bytes and let the string grow.
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        // For 0xD83D 0xDE00 the sum below is 0x10000 + 0xF400 + 0x200 = 0x1F600, and its ++i
        // consumes the second unit. A high surrogate at the very end fails the bounds test and
        // stays alone.
        uint32_t c = units[i];
        // A surrogate pair is one code point; a lone surrogate is none, and EncodeOne refuses it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        char bytes[gantry::utf8::kMaxBytesPerCodePoint];
        const size_t size = gantry::utf8::EncodeOne(c, bytes);
        if (size == 0) return std::nullopt;
        out.append(bytes, size);
    }
    return out;
}

// The two functions below do not check their encoding with this; they treat any value not listed
// here as ASCII.
bool IsSingleByteEncoding(CFStringEncoding encoding) {
    return encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingISOLatin1 ||
           encoding == kCFStringEncodingMacRoman;
}

std::optional<std::u16string> DecodeSingleByte(const char* bytes, size_t length, CFStringEncoding encoding) {
    std::u16string units;
    units.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, a byte such as 0x8E would be negative and pass the ASCII test
        // below.
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80 || encoding == kCFStringEncodingISOLatin1)
            units.push_back(byte);
        else if (encoding == kCFStringEncodingMacRoman)
            units.push_back(kMacRomanHigh[byte - 0x80]);
        else
            return std::nullopt;
    }
    return units;
}

std::optional<std::string> EncodeSingleByte(const std::u16string& units, CFStringEncoding encoding) {
    std::string out;
    out.reserve(units.size());
    for (char16_t unit : units) {
        if (unit < 0x80 || (encoding == kCFStringEncodingISOLatin1 && unit <= 0xFF)) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        if (encoding != kCFStringEncodingMacRoman) return std::nullopt;
        int found = -1;
        // The index of the match gives the byte: U+00E9 is found at 14 and becomes 0x8E.
        // Surrogates are not in the table, so characters beyond U+FFFF fail.
        for (int k = 0; k < 128 && found < 0; ++k) {
            if (kMacRomanHigh[k] == unit) found = k;
        }
        if (found < 0) return std::nullopt;
        out.push_back(static_cast<char>(0x80 + found));
    }
    return out;
}

} // namespace gantry::platform
