// StringLibrary: text helpers over ZoString.
#ifndef GANTRY_UTILITIES_STRINGLIBRARY_H
#define GANTRY_UTILITIES_STRINGLIBRARY_H

#include "Common/Utilities/ZoString.h"

#include <vector>

class StringLibrary {
public:
    // The pieces of `text` between occurrences of `separator`, in order; with skipEmpty the
    // empty ones are left out. A final empty piece (text ending with the separator) is never
    // added, an empty text gives none, and an empty separator gives the whole text as one piece
    // (it would match everywhere without moving on).
    static std::vector<ZoString> Split(const ZoString& text, const ZoString& separator, bool skipEmpty);
};

#endif
