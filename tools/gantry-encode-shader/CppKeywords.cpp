/*
 * Tests whether a word is reserved in C++ by a binary search over a fixed, sorted table. The table
 * is constant and the lookup keeps no state, so calls may come in any order.
 */
#include "CppKeywords.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Sorted, for the binary search.
const std::string_view kKeywords[] = {
    "alignas",     "alignof",  "and",        "and_eq",    "asm",       "auto",         "bitand",
    "bitor",       "bool",     "break",      "case",      "catch",     "char",         "char16_t",
    "char32_t",    "char8_t",  "class",      "co_await",  "co_return", "co_yield",     "compl",
    "concept",     "const",    "const_cast", "consteval", "constexpr", "constinit",    "continue",
    "decltype",    "default",  "delete",     "do",        "double",    "dynamic_cast", "else",
    "enum",        "explicit", "export",     "extern",    "false",     "float",        "for",
    "friend",      "goto",     "if",         "inline",    "int",       "long",         "mutable",
    "namespace",   "new",      "noexcept",   "not",       "not_eq",    "nullptr",      "operator",
    "or",          "or_eq",    "private",    "protected", "public",    "register",     "reinterpret_cast",
    "requires",    "return",   "short",      "signed",    "sizeof",    "static",       "static_assert",
    "static_cast", "struct",   "switch",     "template",  "this",      "thread_local", "throw",
    "true",        "try",      "typedef",    "typeid",    "typename",  "union",        "unsigned",
    "using",       "virtual",  "void",       "volatile",  "wchar_t",   "while",        "xor",
    "xor_eq",
};

} // namespace

// The search compares by character code, so a new word must go in at its place in that order or
// lookups can miss it and its neighbours: "const_cast" stands before "consteval" because '_' sorts
// below 'e'. Only a whole, case-exact match counts; "Class" and an empty word give false.
bool IsCppKeyword(const std::string& word) {
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), std::string_view(word));
}
