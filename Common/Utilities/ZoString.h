// ZoString: an owning string of 8-bit characters, taken as UTF-8 wherever it meets wide text or
// the platform's string objects. Its bytes may include zeros (a whole file read into a string).
// Ownership, allocation and comparison rules are those of ZoStringBase.
#ifndef GANTRY_UTILITIES_ZOSTRING_H
#define GANTRY_UTILITIES_ZOSTRING_H

#include "Common/Utilities/ZoStringBase.h"

#include <Gantry/Guid.h>
#include <GantryPlatform/CoreFoundation.h>

class ZoUnicodeString;

class ZoString : public ZoStringBase<char, ZoString> {
public:
    using ZoStringBase::ZoStringBase;
    ZoString() = default;
    // The wide text converted to UTF-8 (empty when it holds a value that is no character).
    ZoString(const wchar_t* text, uint64_t length = maxLen);

    // Wide text through the current locale's multibyte conversion (mbstowcs); empty when the
    // conversion fails or gives nothing.
    ZoUnicodeString GetUnicode() const;
    // The bytes are UTF-8 already: a copy.
    ZoString ToUTF8() const;

    // A new platform string of the bytes (an empty one for an empty string), or null when they
    // are not UTF-8. The caller releases it.
    CFStringRef CreateCFString() const;
    // Replaces the content with the UTF-8 bytes of `text`, zero characters and what follows them
    // included; null, empty or not convertible (a lone surrogate) gives an empty string.
    void FromCFString(CFStringRef text);

    // Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (no braces). On success sets *ok (when given)
    // and returns the identity; otherwise *ok is false and the identity is all zeros.
    _GUID GetGUID(bool* ok = nullptr) const;
    // The same form with lower-case digits; the upper half of a 64-bit Data1 is not part of it.
    static ZoString FromGUID(const _GUID& guid);

    // printf-style formatting cut to at most 510 characters; an empty format gives "".
    static ZoString FromFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

#endif
