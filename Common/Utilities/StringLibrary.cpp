/*
 * Cuts a text at each separator, scanning left to right without overlap, and returns the pieces in
 * order.
 */
#include "Common/Utilities/StringLibrary.h"

#include <new>

std::vector<ZoString> StringLibrary::Split(const ZoString& text, const ZoString& separator, bool skipEmpty) {
    std::vector<ZoString> pieces;
    try {
        if (separator.IsEmpty()) {
            if (text.IsSet()) pieces.push_back(text);
            return pieces;
        }
        uint64_t start = 0;
        for (uint64_t found = text.IndexOf(separator, 0); found != ZoString::maxLen;
             found = text.IndexOf(separator, start)) {
            if (found > start || !skipEmpty) pieces.push_back(text.Substr(start, found - start));
            start = found + separator.Size();
        }
        // A separator at the very end adds no empty last piece, even without skipEmpty: "a,,b,"
        // cut at "," gives "a", "", "b".
        if (start < text.Size()) pieces.push_back(text.Substr(start));
    } catch (const std::bad_alloc&) {
        // Callers get no pieces rather than a partial list.
        pieces.clear();
    }
    return pieces;
}
