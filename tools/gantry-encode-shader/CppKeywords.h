// The words a C++ header cannot use as an identifier: the keywords of C++20 and the
// alternative tokens (and, or, not, ...).
#pragma once

#include <string>

bool IsCppKeyword(const std::string& word);
