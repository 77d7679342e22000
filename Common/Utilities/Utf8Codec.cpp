#include "Common/Utilities/Utf8Codec.h"

bool Utf8Codec::DecodeOne(const unsigned char* bytes, size_t length, size_t* pos, uint32_t* codePoint) {
    const unsigned char lead = bytes[*pos];
    size_t extra;
    uint32_t value;
    uint32_t minimum;
    if (lead < 0x80) {
        *codePoint = lead;
        ++*pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (length - *pos <= extra) return false;
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char next = bytes[*pos + i];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *codePoint = value;
    *pos += extra + 1;
    return true;
}

bool Utf8Codec::IsValid(const char* bytes, size_t length) {
    if (!bytes) return length == 0;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    size_t pos = 0;
    uint32_t codePoint;
    while (pos < length)
        if (!DecodeOne(data, length, &pos, &codePoint)) return false;
    return true;
}

ptrdiff_t Utf8Codec::Decode(const char* bytes, size_t length, wchar_t* out) {
    if (!bytes || !out) return length == 0 ? 0 : -1;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    size_t pos = 0;
    ptrdiff_t written = 0;
    uint32_t codePoint;
    while (pos < length) {
        if (!DecodeOne(data, length, &pos, &codePoint)) return -1;
        out[written++] = static_cast<wchar_t>(codePoint);
    }
    return written;
}

ptrdiff_t Utf8Codec::Encode(const wchar_t* text, size_t length, char* out) {
    if (!text || !out) return length == 0 ? 0 : -1;
    ptrdiff_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        // wchar_t is signed here: negative values are no code points either.
        const int64_t signedValue = static_cast<int64_t>(text[i]);
        if (signedValue < 0 || signedValue > 0x10FFFF || (signedValue >= 0xD800 && signedValue <= 0xDFFF))
            return -1;
        const uint32_t c = static_cast<uint32_t>(signedValue);
        if (c < 0x80) {
            out[written++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[written++] = static_cast<char>(0xC0 | (c >> 6));
            out[written++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[written++] = static_cast<char>(0xE0 | (c >> 12));
            out[written++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[written++] = static_cast<char>(0xF0 | (c >> 18));
            out[written++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[written++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return written;
}
