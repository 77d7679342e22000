// Conversion between UTF-8 bytes and code points held in wchar_t (UTF-32 on this platform),
// independent of the process's locale: the wide-character face of the one UTF-8 codec that both
// libraries compile (GantryShared/Utf8.h; the platform's strings use it for UTF-16). Only
// well-formed UTF-8 is accepted: no overlong forms, no surrogate code points, nothing above
// U+10FFFF.
#ifndef GANTRY_UTILITIES_UTF8CODEC_H
#define GANTRY_UTILITIES_UTF8CODEC_H

#include <cstddef>
#include <cstdint>

class Utf8Codec {
public:
    // Largest number of UTF-8 bytes one code point takes.
    static constexpr size_t kMaxBytesPerCodePoint = 4;

    static bool IsValid(const char* bytes, size_t length);

    // Decodes `length` bytes into `out`, which holds at least `length` characters (a code point
    // never takes fewer bytes than characters). Returns the number of characters written, or -1
    // when the bytes are not well-formed UTF-8.
    static ptrdiff_t Decode(const char* bytes, size_t length, wchar_t* out);

    // Encodes `length` code points into `out`, which holds at least
    // kMaxBytesPerCodePoint * length bytes. Returns the number of bytes written, or -1 when a
    // character is no Unicode scalar value.
    static ptrdiff_t Encode(const wchar_t* text, size_t length, char* out);
};

#endif
