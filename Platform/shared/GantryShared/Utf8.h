// The one strict UTF-8 codec of both libraries (the platform's strings and the common library's
// wide strings). Header-only with inline functions, so that each library compiles its own copy
// and neither exports it: nothing here is part of either library's interface.
//
// Well-formed UTF-8 only: overlong forms, surrogate code points, values above U+10FFFF and cut
// sequences are refused.
#ifndef GANTRY_SHARED_UTF8_H
#define GANTRY_SHARED_UTF8_H

#include <cstddef>
#include <cstdint>

namespace gantry::utf8 {

// Largest number of UTF-8 bytes one code point takes.
constexpr size_t kMaxBytesPerCodePoint = 4;

inline bool IsScalarValue(uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The code point starting at bytes[*pos] (below length), advancing *pos past it; false, with
// *pos unchanged, when the sequence there is malformed.
inline bool DecodeOne(const unsigned char* bytes, size_t length, size_t* pos, uint32_t* codePoint) {
    const unsigned char lead = bytes[*pos];
    size_t extra = 0;
    uint32_t value = lead;
    // The smallest value that needs this many bytes; anything less is an overlong form.
    uint32_t minimum = 0;
    if (lead >= 0x80) {
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1Fu;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0Fu;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
    }
    if (length - *pos - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char next = bytes[*pos + k];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < minimum || !IsScalarValue(value)) return false;
    *codePoint = value;
    *pos += extra + 1;
    return true;
}

// Calls sink(codePoint) for every code point in order; false at the first malformed sequence.
template <class Sink> bool ForEachCodePoint(const char* bytes, size_t length, Sink&& sink) {
    if (!bytes) return length == 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t pos = 0; pos < length;) {
        uint32_t codePoint = 0;
        if (!DecodeOne(data, length, &pos, &codePoint)) return false;
        sink(codePoint);
    }
    return true;
}

inline bool IsValid(const char* bytes, size_t length) {
    return ForEachCodePoint(bytes, length, [](uint32_t) {});
}

// Writes the UTF-8 form of codePoint to out (room for kMaxBytesPerCodePoint bytes); the number
// of bytes written, 0 when it is no Unicode scalar value.
inline size_t EncodeOne(uint32_t c, char* out) {
    if (!IsScalarValue(c)) return 0;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace gantry::utf8

#endif
