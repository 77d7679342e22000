// Conversions between UTF-16 code units and the byte encodings of CF strings.
#pragma once

#include <GantryPlatform/CoreFoundation.h>

#include <optional>
#include <string>

namespace gantry::platform {

// Strict UTF-8 (the shared codec of GantryShared/Utf8.h): overlong forms,
// surrogates, values above U+10FFFF and cut sequences are refused.
std::optional<std::u16string> DecodeUTF8(const char* bytes, size_t length);
// Fails for a lone surrogate.
std::optional<std::string> EncodeUTF8(const std::u16string& units);

bool IsSingleByteEncoding(CFStringEncoding encoding);
// ASCII, ISO Latin-1 and MacRoman; fails for a byte outside ASCII's range.
std::optional<std::u16string> DecodeSingleByte(const char* bytes, size_t length, CFStringEncoding encoding);
// Fails for a character that the encoding has no byte for.
std::optional<std::string> EncodeSingleByte(const std::u16string& units, CFStringEncoding encoding);

} // namespace gantry::platform
