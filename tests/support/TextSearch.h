// Searches in texts the tests read back (logs, files).
#ifndef GANTRY_TESTS_SUPPORT_TEXTSEARCH_H
#define GANTRY_TESTS_SUPPORT_TEXTSEARCH_H

#include <cstddef>
#include <string>

// How many times `what` stands in `text` (overlapping ones counted).
inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

#endif
