// The owning string twins: the shared operations run as typed tests over ZoString and
// ZoUnicodeString, so a fault in either instantiation shows; class-specific conversions below.
#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/ZoString.h"
#include "Common/Utilities/ZoUnicodeString.h"

#include <Gantry/Identities.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An ASCII text as either string class.
template <typename S> S Make(const std::string& ascii) {
    // Each char is widened by itself, which is right for ASCII only: where char is signed, a byte
    // above 127 would become a negative or huge wide value.
    std::basic_string<typename S::CharType> text(ascii.begin(), ascii.end());
    return S(text.data(), text.size());
}

// Walks by Size and not to a terminator, so embedded zero characters reach the result. Narrowing
// to char loses nothing as long as the text is ASCII.
template <typename S> std::string Ascii(const S& s) {
    std::string out;
    for (uint64_t i = 0; i < s.Size(); ++i)
        out.push_back(static_cast<char>(s[i]));
    return out;
}

template <typename S> class ZoStringTwins : public ::testing::Test {};
using StringTypes = ::testing::Types<ZoString, ZoUnicodeString>;
TYPED_TEST_SUITE(ZoStringTwins, StringTypes);

// The searches return maxLen for "not found". The same value passed as a length means "measure the
// text" or "up to the end", so it can never be a real length. The constant taken from ZoString
// serves the checks on both classes.
constexpr uint64_t kNone = ZoString::maxLen;

// Guards the ownership rules: a copy or an assignment must not share the array, and a
// string built from a null pointer, from a length, or from a measured text has that content.
TYPED_TEST(ZoStringTwins, ConstructionCopiesAndOwnsItsCharacters) {
    using S = TypeParam;
    using C = typename S::CharType;
    // The null pointer wins over the length 5; no character is read.
    EXPECT_TRUE(S(static_cast<const C*>(nullptr), 5).IsEmpty());
    // An empty string has no array, so Data() is null, while ConstData() still points to a
    // terminator and can go straight to C functions.
    EXPECT_EQ(S().Data(), nullptr);
    ASSERT_NE(S().ConstData(), nullptr);
    EXPECT_EQ(S().ConstData()[0], C(0));

    const C withZero[] = {C('a'), C(0), C('b'), C(0)};
    EXPECT_EQ(S(withZero, 3).Size(), 3u) << "an explicit length copies zero characters too";
    EXPECT_EQ(S(withZero, S::maxLen).Size(), 1u) << "maxLen measures up to the terminator";

    S original = Make<S>("abc");
    S copy(original);
    S assigned;
    assigned = original;
    // Changing the original after both copies were made reveals a shared array: copy or assigned
    // would then read "abcdef".
    original += Make<S>("def");
    EXPECT_EQ(Ascii(copy), "abc");
    EXPECT_EQ(Ascii(assigned), "abc");
    EXPECT_NE(copy.Data(), original.Data());
    // Index 3 is one past the last of the three characters, where the terminator stands.
    EXPECT_EQ(copy.Data()[3], C(0)) << "the array is terminated";

    S& self = assigned;
    assigned = self;
    EXPECT_EQ(Ascii(assigned), "abc");

    // The source is the second character of the string's own array, so the old array has to
    // outlive the copying. Length 0 in the next call empties the string even though the pointer is
    // valid.
    assigned.init(assigned.Data() + 1, 2);
    EXPECT_EQ(Ascii(assigned), "bc") << "init from its own array";
    assigned.init(assigned.Data(), 0);
    EXPECT_TRUE(assigned.IsEmpty());
}

// A length whose array cannot exist fails the allocation: the string is left empty and nothing
// is read from the text.
TYPED_TEST(ZoStringTwins, FailedAllocationLeavesAnEmptyString) {
    using S = TypeParam;
    S s = Make<S>("keep");
    // One below maxLen, because maxLen itself would ask for the text to be measured and would
    // succeed with "keep".
    EXPECT_FALSE(s.init(s.Data(), S::maxLen - 1));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Data(), nullptr);
}

TYPED_TEST(ZoStringTwins, IndexingAndAppendStayInRange) {
    using S = TypeParam;
    using C = typename S::CharType;
    S s = Make<S>("ab");
    EXPECT_EQ(s[1], C('b'));
    // Reading at the size or far beyond it gives a zero character and touches no memory outside
    // the array. HasOf draws the same border: with two characters, index 1 exists and index 2 does
    // not.
    EXPECT_EQ(s[2], C(0));
    EXPECT_EQ(s[kNone], C(0));
    EXPECT_TRUE(s.HasOf(1));
    EXPECT_FALSE(s.HasOf(2));

    // Source and target are one object, so the length to add must be fixed before the string grows
    // and the old characters must still be readable while they are copied.
    s.Append(s);
    EXPECT_EQ(Ascii(s), "abab") << "appending a string to itself";
    // Neither an empty string nor a null pointer changes the text, so callers need no check before
    // appending.
    s.Append(S());
    s.Append(static_cast<const C*>(nullptr));
    EXPECT_EQ(Ascii(s), "abab");
    EXPECT_EQ(Ascii(Make<S>("x") + Make<S>("y") + Make<S>("")), "xy");
}

TYPED_TEST(ZoStringTwins, SubstrAndSearchEdges) {
    using S = TypeParam;
    const S abc = Make<S>("abc");
    // A count beyond the rest is cut to what remains: from index 1 of "abc" that is two
    // characters. A start equal to the size gives an empty string, not an error.
    EXPECT_EQ(Ascii(abc.Substr(1, S::maxLen)), "bc");
    EXPECT_TRUE(abc.Substr(3, 1).IsEmpty());
    EXPECT_EQ(Ascii(abc.Substr(1, 1)), "b");
    EXPECT_EQ(Ascii(abc.Substr(0, 99)), "abc");

    struct Case {
        const char* text;
        const char* pattern;
        uint64_t start;
        uint64_t first;
        uint64_t last;
    };
    // The start index limits IndexOf alone. In "ab" with start 2 the forward search finds nothing,
    // yet IndexLastOf still reports 1. Matches may overlap: "aa" occurs in "aaa" at 0 and at 1, so
    // the last one is 1. A pattern longer than the text is simply not found.
    const Case cases[] = {
        {"abab", "b", 2, 3, 3},        {"ab", "b", 2, kNone, 1},       {"abab", "b", 0, 1, 3},
        {"aaa", "aa", 0, 0, 1},        {"ab", "abc", 0, kNone, kNone}, {"abc", "c", 0, 2, 2},
        {"abc", "x", 0, kNone, kNone}, {"", "a", 0, kNone, kNone},
    };
    for (const Case& c : cases) {
        const S text = Make<S>(c.text);
        const S pattern = Make<S>(c.pattern);
        EXPECT_EQ(text.IndexOf(pattern, c.start), c.first) << c.text << " / " << c.pattern;
        EXPECT_EQ(text.IndexLastOf(pattern), c.last) << c.text << " / " << c.pattern;
    }
    // From index 2 only "ab" is left. Ignoring case, "b" matches at 3, counted from the start of
    // the whole text; the exact "B" stands at 1, before the start, and is not found.
    EXPECT_EQ(Make<S>("ABab").IndexOfIgnoreCase(Make<S>("b"), 2), 3u);
    EXPECT_EQ(Make<S>("ABab").IndexOf(Make<S>("B"), 2), kNone);
    // In "abAB" the last match is at 2 when case is ignored and at 0 when it counts.
    EXPECT_EQ(Make<S>("abAB").IndexLastOfIgnoreCase(Make<S>("ab")), 2u);
    EXPECT_EQ(Make<S>("abAB").IndexLastOf(Make<S>("ab")), 0u);

    // An empty suffix counts as no match, unlike std::string::ends_with, which accepts it.
    EXPECT_FALSE(abc.EndsWith(S()));
    EXPECT_TRUE(Make<S>("ab").EndsWith(Make<S>("ab")));
    EXPECT_TRUE(abc.EndsWith(Make<S>("bc")));
    EXPECT_FALSE(abc.EndsWith(Make<S>("ab")));
    // The suffix is longer than the text; subtracting the lengths without a check would wrap
    // around, as they are unsigned.
    EXPECT_FALSE(Make<S>("ab").EndsWith(Make<S>("xab")));
}

// The replacement is never searched again, and an empty pattern cannot loop for ever.
TYPED_TEST(ZoStringTwins, ReplaceMovesPastTheInsertedText) {
    using S = TypeParam;
    // In "aa" each "a" becomes "aa", giving "aaaa", because the search resumes behind the inserted
    // text. In "abab" the pattern "aba" matches at 0 and uses up the second "a", so only "b"
    // remains after the "-". An empty pattern leaves the text as it is.
    const struct {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"aa", "a", "aa", "aaaa"}, {"abcabc", "bc", "X", "aXaX"},
        {"xax", "a", "", "xx"},    {"abc", "", "x", "abc"},
        {"", "a", "b", ""},        {"abab", "aba", "-", "-b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ascii(Make<S>(c.text).Replace(Make<S>(c.pattern), Make<S>(c.replacement))), c.expected)
            << c.text;
}

TYPED_TEST(ZoStringTwins, ComparisonAndOrdering) {
    using S = TypeParam;
    using C = typename S::CharType;
    // Length is compared before content, so this is not alphabetical order: the sizes 2, 1, 0 give
    // "aa", "b" and the empty string last.
    std::vector<S> items = {Make<S>("b"), Make<S>("aa"), S()};
    std::sort(items.begin(), items.end());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(Ascii(items[0]), "aa") << "the longer string sorts first";
    EXPECT_EQ(Ascii(items[1]), "b");
    EXPECT_TRUE(items[2].IsEmpty());
    // Two equal strings must not be less than each other, or std::sort and ordered containers
    // misbehave. The next two checks use equal lengths, where the characters decide.
    EXPECT_FALSE(S() < S());
    EXPECT_TRUE(Make<S>("ab") < Make<S>("ac"));
    EXPECT_FALSE(Make<S>("ac") < Make<S>("ab"));

    EXPECT_TRUE(Make<S>("AbC").EqualsIgnoreCase(Make<S>("aBc")));
    EXPECT_FALSE(Make<S>("AbC") == Make<S>("aBc"));
    EXPECT_FALSE(Make<S>("ab").EqualsIgnoreCase(Make<S>("abc")));

    // Strings that differ only after a zero character are different strings.
    const C first[] = {C('a'), C(0), C('b')};
    // Both texts have three characters and agree up to the zero, so a comparison that stopped at a
    // terminator would call them equal.
    const C second[] = {C('a'), C(0), C('c')};
    EXPECT_FALSE(S(first, 3) == S(second, 3));
    EXPECT_TRUE(S(first, 3) < S(second, 3));
    EXPECT_TRUE(S(first, 3) == S(first, 3));

    EXPECT_EQ(Ascii(Make<S>("AbC1-z").ToLower()), "abc1-z");
    EXPECT_EQ(Ascii(Make<S>("AbC1-z").ToUpper()), "ABC1-Z");
}

TYPED_TEST(ZoStringTwins, NumberParsersTakeTheDefaultOrTheNearestValue) {
    using S = TypeParam;
    // The default 7 comes back only when no digit was read, so "12x" gives 12 and "-" gives 7.
    // Values outside the signed range end at its nearest limit. The unsigned parser wraps a
    // negative number whose magnitude fits in 32 bits, so -5 becomes 4294967296 - 5 = 4294967291,
    // but gives UINT32_MAX for -99999999999, whose magnitude does not fit.
    const struct {
        const char* text;
        int32_t asLong;
        uint32_t asUnsigned;
    } cases[] = {
        {"x12", 7, 7},
        {"12x", 12, 12},
        {"", 7, 7},
        {"  -5", -5, 4294967291u},
        {"+3", 3, 3},
        {"-", 7, 7},
        {"2147483648", INT32_MAX, 2147483648u},
        {"-2147483648", INT32_MIN, 2147483648u},
        {"99999999999999999999", INT32_MAX, UINT32_MAX},
        {"-99999999999", INT32_MIN, UINT32_MAX},
        {"4294967295", INT32_MAX, UINT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make<S>(c.text).GetLong(7), c.asLong) << c.text;
        EXPECT_EQ(Make<S>(c.text).GetULong(7), c.asUnsigned) << c.text;
    }
    // Leading blanks and trailing text are tolerated as in the integer parsers, and an exponent is
    // understood; the default is used when no number starts the text.
    EXPECT_DOUBLE_EQ(Make<S>(" 2.5x").GetDouble(7.0), 2.5);
    EXPECT_DOUBLE_EQ(Make<S>("-1e3").GetDouble(7.0), -1000.0);
    EXPECT_DOUBLE_EQ(Make<S>("abc").GetDouble(7.0), 7.0);
    EXPECT_DOUBLE_EQ(S().GetDouble(7.0), 7.0);
}

// A number whose text does not fit the 30-character buffer is refused, never cut or written past
// the buffer; 1e21 with "%f" takes 29 characters and fits, -1e21 takes 30 and does not.
TYPED_TEST(ZoStringTwins, NumberFormattersFitTheirBuffer) {
    using S = TypeParam;
    EXPECT_EQ(Ascii(S::FromInt(-42)), "-42");
    // The magnitude of INT32_MIN does not fit in int32_t, so a formatter that negated the value
    // first would overflow here.
    EXPECT_EQ(Ascii(S::FromInt(INT32_MIN)), "-2147483648");
    EXPECT_EQ(Ascii(S::FromDword(4294967295u)), "4294967295");
    EXPECT_EQ(Ascii(S::FromDouble(1.5)), "1.500000");
    // 22 digits, the point and 6 decimals make 29 characters, and the terminator fills the
    // thirtieth place. The minus sign of the next case needs one place more.
    EXPECT_EQ(Ascii(S::FromDouble(1e21)), "1000000000000000000000.000000");
    EXPECT_TRUE(S::FromDouble(-1e21).IsEmpty());
    EXPECT_TRUE(S::FromDouble(1e300).IsEmpty());
}

TEST(ZoStringFormat, FromFormatIsCutTo510Characters) {
    const std::string long600(600, 'x');
    // Overlong output is shortened here and not refused, unlike the number formatters, so the
    // caller gets the first 510 characters.
    EXPECT_EQ(ZoString::FromFormat("%s", long600.c_str()).Size(), 510u);
    EXPECT_EQ(std::string(ZoString::FromFormat("%d-%s", 7, "a").ConstData()), "7-a");
    const char* emptyFormat = "";
    EXPECT_TRUE(ZoString::FromFormat(emptyFormat).IsEmpty());
    EXPECT_TRUE(ZoString::FromFormat(nullptr).IsEmpty());

    const std::wstring wide600(600, L'x');
    // In a wide format "%ls" takes a wide string; a plain "%s" would read the argument as
    // multibyte text under standard C rules.
    EXPECT_EQ(ZoUnicodeString::FromFormat(L"%ls", wide600.c_str()).Size(), 510u);
    EXPECT_EQ(std::wstring(ZoUnicodeString::FromFormat(L"%d-%ls", 7, L"a").ConstData()), L"7-a");
    EXPECT_TRUE(ZoUnicodeString::FromFormat(L"").IsEmpty());
}

TEST(ZoStringGuid, ParsesAndFormatsTheIdentityForm) {
    // Starts as false, so the checks below prove that a successful parse sets the flag.
    bool ok = false;
    const _GUID parsed = ZoString("00000000-0000-0000-c000-000000000046").GetGUID(&ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(parsed == IID_IUnknown);
    EXPECT_EQ(std::string(ZoString::FromGUID(IID_IUnknown).ConstData()),
              "00000000-0000-0000-c000-000000000046");

    const char* text = "ca113f91-2e98-4266-bc38-6ab5c6e3cd43";
    // Parsing accepts upper-case digits, but formatting writes lower case, so only a lower-case
    // text comes back unchanged.
    EXPECT_TRUE(ZoString("CA113F91-2E98-4266-BC38-6AB5C6E3CD43").GetGUID(&ok) == IID_ResourceManagerGL);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(ZoString::FromGUID(ZoString(text).GetGUID()).ConstData()), text);

    // The upper half of a 64-bit Data1 is no part of the identity or its text.
    _GUID wide = IID_IUnknown;
    // With a 64-bit unsigned long the sum is 0x100000000, which sets bit 32 and leaves the lower
    // half alone. With a 32-bit one it wraps to 0 and the value stays unchanged.
    wide.Data1 |= static_cast<unsigned long>(~0u) + 1ul;
    EXPECT_EQ(std::string(ZoString::FromGUID(wide).ConstData()), "00000000-0000-0000-c000-000000000046");

    const _GUID zero = {};
    // These are an empty text, plain words, a last group of 10 digits instead of 12, and a braced
    // form. The flag is set to true before each parse to show that failure clears it.
    for (const char* bad :
         {"", "not-a-guid", "00000000-0000-0000-c000-0000000000", "{00000000-0000-0000-c000-000000000046}"}) {
        ok = true;
        EXPECT_TRUE(ZoString(bad).GetGUID(&ok) == zero) << bad;
        EXPECT_FALSE(ok) << bad;
    }
    // The flag pointer is optional; without it a failed parse can be told only by the zero GUID.
    EXPECT_TRUE(ZoString("junk").GetGUID(nullptr) == zero);
}

// ToUTF8 / FromUTF8 and the conversion constructor are UTF-8 whatever the locale (this test
// runs in the "C" locale, where the multibyte functions know no character above 127).
TEST(ZoStringConversions, Utf8DoesNotDependOnTheLocale) {
    const wchar_t wide[] = L"Gr\u00fc\u00dfe \u20ac \U0001F600";
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be read as one oversized character.
    const char utf8[] = "Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(std::string(ZoString(wide).ConstData()), utf8);
    EXPECT_EQ(std::string(ZoUnicodeString(wide).ToUTF8().ConstData()), utf8);

    ZoUnicodeString decoded;
    EXPECT_TRUE(decoded.FromUTF8(utf8));
    EXPECT_EQ(std::wstring(decoded.ConstData()), wide);
    EXPECT_TRUE(ZoString(utf8).ToUTF8() == ZoString(utf8));

    // The byte 0xFF never occurs in UTF-8. Neither the text decoded earlier nor the valid prefix
    // "ab" survives the failure.
    EXPECT_FALSE(decoded.FromUTF8("ab\xFF"));
    EXPECT_TRUE(decoded.IsEmpty());
    // Half of a surrogate pair is no character and has no UTF-8 form, so the whole conversion
    // gives an empty string and drops even the leading "a".
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_TRUE(ZoUnicodeString(surrogate).ToUTF8().IsEmpty());
    EXPECT_TRUE(ZoString(surrogate).IsEmpty());
}

// The locale conversions follow the locale: in a UTF-8 locale a text of three-byte characters
// comes out whole (a buffer of two bytes per character would cut it); in "C" it fails to empty.
TEST(ZoStringConversions, MultibyteConversionsFollowTheLocale) {
    const wchar_t japanese[] = L"\u65e5\u672c\u8a9e";
    const char japaneseUtf8[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    EXPECT_TRUE(ZoUnicodeString(japanese).GetMultibyteString().IsEmpty());
    EXPECT_EQ(std::wstring(ZoUnicodeString("abc").ConstData()), L"abc");

    // setlocale changes the whole process. When it fails it returns null and leaves the locale as
    // it was, so skipping here needs no restore.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    const ZoString multibyte = ZoUnicodeString(japanese).GetMultibyteString();
    const ZoUnicodeString back = ZoString(japaneseUtf8).GetUnicode();
    const ZoUnicodeString constructed(japaneseUtf8);
    // Back to "C" once the three conversions are done, since other tests in this process count on
    // that locale; the comparisons below no longer depend on it.
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(std::string(multibyte.ConstData()), japaneseUtf8);
    EXPECT_EQ(std::wstring(back.ConstData()), japanese);
    EXPECT_EQ(std::wstring(constructed.ConstData()), japanese);
}

// The platform string objects receive and give back every byte of non-ASCII text.
TEST(ZoStringConversions, PlatformStringsRoundTripUtf8) {
    const char utf8[] = "Gr\xC3\xBC\xC3\x9F"
                        "e \xF0\x9F\x98\x80";
    // The caller owns the created object and must release it, as the Core Foundation naming rule
    // for Create functions says.
    CFStringRef object = ZoString(utf8).CreateCFString();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(CFStringGetLength(object), 8) << "UTF-16 units: the emoji takes two";
    // Old content shows that FromCFString replaces the text and does not append to it.
    ZoString back("stale");
    back.FromCFString(object);
    EXPECT_EQ(std::string(back.ConstData()), utf8);
    CFRelease(object);

    // One three-byte character and a surrogate pair: the pair must be joined into one code point
    // and written as four bytes, not as two separate three-byte forms.
    const UniChar units[] = {0x65E5, 0xD83D, 0xDE00};
    CFStringRef fromUnits = CFStringCreateWithCharacters(kCFAllocatorDefault, units, 3);
    ASSERT_NE(fromUnits, nullptr);
    back.FromCFString(fromUnits);
    EXPECT_EQ(std::string(back.ConstData()), "\xE6\x97\xA5\xF0\x9F\x98\x80");
    CFRelease(fromUnits);

    // An empty string still yields an object of length 0; null is kept for text that is not valid
    // UTF-8, as the "bad" case below shows.
    CFStringRef empty = ZoString().CreateCFString();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFStringGetLength(empty), 0);
    back.FromCFString(empty);
    EXPECT_TRUE(back.IsEmpty());
    CFRelease(empty);

    EXPECT_EQ(ZoString("bad \xFF").CreateCFString(), nullptr);
    back = ZoString("stale");
    // A null object empties the string, so a caller cannot go on with the old text by mistake.
    back.FromCFString(nullptr);
    EXPECT_TRUE(back.IsEmpty());
}

// Guards against FromCFString stopping at a zero character while CreateCFString keeps the bytes
// after it: both ways keep every byte.
TEST(ZoStringConversions, PlatformStringsKeepZeroCharacters) {
    // The length is given because the constructor would otherwise stop at the first zero. The five
    // bytes become four UTF-16 units, as C3 A9 is a single character.
    const std::string bytes("a\0\xC3\xA9\0", 5);
    CFStringRef object = ZoString(bytes.data(), bytes.size()).CreateCFString();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(CFStringGetLength(object), 4);
    ZoString back;
    back.FromCFString(object);
    EXPECT_EQ(std::string(back.ConstData(), MemorySize(back.Size())), bytes);
    CFRelease(object);

    const UniChar lone[] = {u'a', 0, 0xD800};
    CFStringRef broken = CFStringCreateWithCharacters(kCFAllocatorDefault, lone, 3);
    back = ZoString("stale");
    back.FromCFString(broken);
    EXPECT_TRUE(back.IsEmpty()) << "a lone surrogate has no UTF-8 form";
    CFRelease(broken);
}

} // namespace
