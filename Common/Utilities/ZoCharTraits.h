// Per-character-type primitives behind the two string classes: the 8-bit form over the C string
// and ctype functions, the wide form over their wchar_t twins. Every classification and case
// mapping takes its argument in the range the C library defines it for (an 8-bit character is
// widened as unsigned char first).
#ifndef GANTRY_UTILITIES_ZOCHARTRAITS_H
#define GANTRY_UTILITIES_ZOCHARTRAITS_H

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

template <typename Char> struct ZoCharTraits;

template <> struct ZoCharTraits<char> {
    static const char* EmptyText() { return ""; }
    static const char* IntFormat() { return "%d"; }
    static const char* UnsignedFormat() { return "%u"; }
    static const char* DoubleFormat() { return "%f"; }
    static size_t Length(const char* text) { return std::strlen(text); }
    static char ToLower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
    static char ToUpper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static double ToDouble(const char* text, char** end) { return std::strtod(text, end); }
    // Writes at most size - 1 characters and a terminator; the result is the length the whole
    // text would have had, or negative on an error.
    static int Format(char* buffer, size_t size, const char* format, va_list args) {
        return std::vsnprintf(buffer, size, format, args);
    }
};

template <> struct ZoCharTraits<wchar_t> {
    static const wchar_t* EmptyText() { return L""; }
    static const wchar_t* IntFormat() { return L"%d"; }
    static const wchar_t* UnsignedFormat() { return L"%u"; }
    static const wchar_t* DoubleFormat() { return L"%f"; }
    static size_t Length(const wchar_t* text) { return std::wcslen(text); }
    static wchar_t ToLower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }
    static wchar_t ToUpper(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }
    static bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
    static double ToDouble(const wchar_t* text, wchar_t** end) { return std::wcstod(text, end); }
    // Negative both on an error and when the text does not fit (the buffer then holds a cut,
    // possibly unterminated text).
    static int Format(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
        return std::vswprintf(buffer, size, format, args);
    }
};

#endif
