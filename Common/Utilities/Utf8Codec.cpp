/*
 * Converts between UTF-8 bytes and wchar_t characters by handing the work to the shared codec and
 * storing each result in a buffer the caller has already sized; nothing here checks the output
 * against that buffer's capacity.
 */
#include "Common/Utilities/Utf8Codec.h"

#include <GantryShared/Utf8.h>

static_assert(Utf8Codec::kMaxBytesPerCodePoint == gantry::utf8::kMaxBytesPerCodePoint,
              "one codec, one bound");

bool Utf8Codec::IsValid(const char* bytes, size_t length) {
    return gantry::utf8::IsValid(bytes, length);
}

ptrdiff_t Utf8Codec::Decode(const char* bytes, size_t length, wchar_t* out) {
    if (!bytes || !out) return length == 0 ? 0 : -1;
    ptrdiff_t written = 0;
    const bool decoded = gantry::utf8::ForEachCodePoint(
        bytes, length, [&](uint32_t codePoint) { out[written++] = static_cast<wchar_t>(codePoint); });
    return decoded ? written : -1;
}

ptrdiff_t Utf8Codec::Encode(const wchar_t* text, size_t length, char* out) {
    if (!text || !out) return length == 0 ? 0 : -1;
    ptrdiff_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        // wchar_t is signed here: negative values are no code points either.
        const int64_t value = static_cast<int64_t>(text[i]);
        const size_t size =
            value < 0 ? 0 : gantry::utf8::EncodeOne(static_cast<uint32_t>(value), out + written);
        // A size of 0 marks a value that cannot be encoded; the bytes of the characters before it
        // are already in out by then.
        if (size == 0) return -1;
        written += static_cast<ptrdiff_t>(size);
    }
    return written;
}
