// ZoUnicodeString: the wide-character twin of ZoString (wchar_t, 32 bits here), with the same
// layout, operations and rules. Conversions to and from 8-bit text are either through the
// current locale (GetMultibyteString, the constructor from char) or in UTF-8 regardless of the
// locale (ToUTF8, FromUTF8).
#ifndef GANTRY_UTILITIES_ZOUNICODESTRING_H
#define GANTRY_UTILITIES_ZOUNICODESTRING_H

#include "Common/Utilities/ZoStringBase.h"

class ZoString;

class ZoUnicodeString : public ZoStringBase<wchar_t, ZoUnicodeString> {
public:
    using ZoStringBase::ZoStringBase;
    ZoUnicodeString() = default;
    // The bytes converted with ZoString::GetUnicode (current locale).
    ZoUnicodeString(const char* text, uint64_t length = maxLen);

    // Through the current locale's wide-to-multibyte conversion (wcstombs); empty when it fails
    // or gives nothing.
    ZoString GetMultibyteString() const;
    // UTF-8 bytes of the text; empty when a character is no Unicode scalar value.
    ZoString ToUTF8() const;
    // Replaces the content with the decoded UTF-8 bytes (maxLen: up to the terminator); empty
    // when they are not well-formed UTF-8. False then.
    bool FromUTF8(const char* text, uint64_t length = maxLen);

    // UTF-16 forms are not supported: always empty, and a no-op.
    ZoString ToUTF16(bool bigEndian = false) const;
    void FromUTF16(void* data, bool bigEndian, unsigned long length);

    // swprintf-style formatting cut to at most 510 characters; an empty format gives L"".
    static ZoUnicodeString FromFormat(const wchar_t* format, ...);
};

#endif
