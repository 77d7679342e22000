// Searching and rewriting text with the string classes: IndexOf, IndexLastOf and their
// case-blind forms, EndsWith, Replace, Substr, case mapping and StringLibrary::Split, on any
// bytes (zeros included), each compared with the same operation written over std::string.
// Input: pattern length, replacement length, start position, then pattern, replacement, text.
#include "Common/Utilities/StringLibrary.h"
#include "Common/Utilities/ZoString.h"
#include "FuzzInput.h"

#include <cctype>
#include <vector>

namespace {

// Copies by stored length, not up to a terminator, so zero bytes inside the text take part in the
// comparisons.
std::string Std(const ZoString& s) {
    return std::string(s.ConstData(), s.Size());
}

// Each byte goes through unsigned char because std::tolower is undefined for negative values other
// than EOF, which bytes from 0x80 up would be where char is signed.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

uint64_t FromStd(size_t position) {
    return position == std::string::npos ? ZoString::maxLen : position;
}

// Replaces matches from left to right without overlap and never rescans inserted text: "aaa" with
// "aa" replaced by "b" gives "ba". An empty pattern must return early, since it would match at
// start forever without advancing.
std::string ModelReplace(const std::string& text, const std::string& pattern, const std::string& with) {
    if (pattern.empty()) return text;
    std::string out;
    size_t start = 0;
    for (size_t found; (found = text.find(pattern, start)) != std::string::npos; start = found + pattern.size())
        out += text.substr(start, found - start) + with;
    return out + text.substr(start);
}

// Cuts at each separator; an empty piece between separators is kept unless skipEmpty is set, but
// an empty tail is dropped either way. "a,,b," split at "," gives "a", "", "b", or "a", "b" with
// skipEmpty.
std::vector<std::string> ModelSplit(const std::string& text, const std::string& separator, bool skipEmpty) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (size_t found; (found = text.find(separator, start)) != std::string::npos; start = found + separator.size())
        if (found > start || !skipEmpty) pieces.push_back(text.substr(start, found - start));
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const size_t patternLength = in.Byte() % 8;
    const size_t replacementLength = in.Byte() % 8;
    const uint8_t startByte = in.Byte();
    const HeapBytes patternBytes = in.Piece(patternLength);
    const HeapBytes replacementBytes = in.Piece(replacementLength);
    const HeapBytes textBytes = in.Rest();
    const ZoString pattern(patternBytes.Data(), patternBytes.Size());
    const ZoString replacement(replacementBytes.Data(), replacementBytes.Size());
    const ZoString text(textBytes.Data(), textBytes.Size());
    const std::string p = patternBytes.String(), r = replacementBytes.String(), t = textBytes.String();
    // 255 selects maxLen, a start no text reaches; other values give starts 0 to 254.
    const uint64_t start = startByte == 255 ? ZoString::maxLen : startByte;

    FUZZ_CHECK(Std(text) == t);
    if (!p.empty()) {
        FUZZ_CHECK(text.IndexOf(pattern, start) == FromStd(start >= t.size() ? std::string::npos : t.find(p, start)));
        FUZZ_CHECK(text.IndexLastOf(pattern) == FromStd(t.rfind(p)));
        const std::string lowText = Lower(t), lowPattern = Lower(p);
        FUZZ_CHECK(text.IndexOfIgnoreCase(pattern, start) ==
                   FromStd(start >= t.size() ? std::string::npos : lowText.find(lowPattern, start)));
        FUZZ_CHECK(text.IndexLastOfIgnoreCase(pattern) == FromStd(lowText.rfind(lowPattern)));
    } else {
        // An empty pattern has no expected position here, so both calls merely have to run without
        // failing.
        text.IndexOf(pattern, start);
        text.IndexLastOf(pattern);
    }
    // An empty pattern is expected to end no text, hence the explicit test: the compare alone
    // would accept it.
    FUZZ_CHECK(text.EndsWith(pattern) ==
               (!p.empty() && t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0));
    FUZZ_CHECK(Std(text.Replace(pattern, replacement)) == ModelReplace(t, p, r));
    // The replacement length, 0 to 7, doubles as the piece length. The size test comes first
    // because std::string::substr throws for a start past the end.
    FUZZ_CHECK(Std(text.Substr(start, replacementLength)) ==
               (start >= t.size() ? std::string() : t.substr(start, replacementLength)));
    FUZZ_CHECK(Std(text.ToLower()) == Lower(t));
    FUZZ_CHECK(text.EqualsIgnoreCase(text.ToUpper()));
    FUZZ_CHECK(text.Equals(pattern) == (t == p));
    // At most one direction may hold; for equal texts neither has to.
    FUZZ_CHECK(!(text < pattern && pattern < text));

    for (const bool skipEmpty : {false, true}) {
        const std::vector<ZoString> pieces = StringLibrary::Split(text, pattern, skipEmpty);
        const std::vector<std::string> model = ModelSplit(t, p, skipEmpty);
        // Counts are compared before the loop, which indexes model by the number of pieces.
        FUZZ_CHECK(pieces.size() == model.size());
        for (size_t i = 0; i < pieces.size(); ++i)
            FUZZ_CHECK(Std(pieces[i]) == model[i]);
    }
    return 0;
}
