// The bytes of a ZoString as a std::string, so that the utility tests compare and print
// them with GoogleTest's own string support.
#ifndef GANTRY_TESTS_UTILITIES_ZOSTRINGTEXT_H
#define GANTRY_TESTS_UTILITIES_ZOSTRINGTEXT_H

#include <string>

#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/ZoString.h"

inline std::string Text(const ZoString& s) {
    return std::string(s.ConstData(), MemorySize(s.Size()));
}

#endif
