// CF strings, numbers and booleans: encodings, conversions, reference counts
// and null safety.

#include <GantryPlatform/CoreFoundation.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the CF object calls by building small objects, reading them back and comparing with
// literal expectations. The two helpers return a string's whole text, as UTF-8 or as UTF-16 units,
// so tests compare contents and not handles. String lengths, ranges and indexes count UTF-16
// units, while buffer sizes count bytes. Objects from a Create call belong to the test and are
// released at its end, after the last read of any pointer into them. Refused input shows up as a
// null object, a false result or a zero count.
std::string Utf8Of(CFStringRef str) {
    // The maximum size leaves out the terminator, hence the extra byte: three units give 9 + 1 =
    // 10.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<size_t>(size));
    EXPECT_TRUE(CFStringGetCString(str, buffer.data(), size, kCFStringEncodingUTF8));
    // The result is built from a C string, so it ends at the first zero byte. Text with embedded
    // zero characters needs UnitsOf or CFStringGetBytes instead.
    return buffer.data();
}

// Sizes the result first and then lets the copy overwrite it in place. An empty string is fine
// too: units[0] is then the terminator and the range has length 0.
std::u16string UnitsOf(CFStringRef str) {
    std::u16string units(static_cast<size_t>(CFStringGetLength(str)), u'\0');
    CFStringGetCharacters(str, CFRangeMake(0, CFStringGetLength(str)), reinterpret_cast<UniChar*>(&units[0]));
    return units;
}

} // namespace

// Guards against lengths counted in bytes or code points and text damaged on
// the way through UTF-16.
TEST(CFString, Utf8AndUtf16RoundTrip) {
    // The literal with the sharp s is split in two because a hex escape takes every hex digit that
    // follows, so an "e" straight after \x9F would become part of the escape.
    const struct {
        const char* utf8;
        // The size of this member is the expected length. The emoji case has 6 bytes and 3
        // characters but must report 4 units.
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"DynamicLog", u"DynamicLog"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Gr\u00FC\u00DFe"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"}, // one character, two UTF-16 units
    };
    for (const auto& c : cases) {
        CFStringRef fromUtf8 = CFStringCreateWithCString(nullptr, c.utf8, kCFStringEncodingUTF8);
        ASSERT_NE(fromUtf8, nullptr) << c.utf8;
        EXPECT_EQ(CFGetTypeID(fromUtf8), CFStringGetTypeID());
        EXPECT_EQ(CFStringGetLength(fromUtf8), static_cast<CFIndex>(c.utf16.size())) << c.utf8;
        EXPECT_EQ(UnitsOf(fromUtf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf8Of(fromUtf8), c.utf8);
        // The pointer refers to text held for the string object, so it is read before the release
        // below.
        EXPECT_STREQ(CFStringGetCStringPtr(fromUtf8, kCFStringEncodingUTF8), c.utf8);

        // The same text built from UTF-16 must equal the one built from UTF-8. For the empty case
        // this passes a valid pointer with a count of 0, which must still give a string.
        CFStringRef fromUtf16 = CFStringCreateWithCharacters(
            nullptr, reinterpret_cast<const UniChar*>(c.utf16.data()), static_cast<CFIndex>(c.utf16.size()));
        EXPECT_TRUE(CFEqual(fromUtf8, fromUtf16)) << c.utf8;
        EXPECT_EQ(Utf8Of(fromUtf16), c.utf8);
        CFRelease(fromUtf8);
        CFRelease(fromUtf16);
    }
}

// Guards against accepting malformed UTF-8, which later conversions would
// pass on as garbage.
TEST(CFString, MalformedUtf8IsRefused) {
    // Every entry breaks a different rule. The surrogate entry would decode to U+D800 and the one
    // after it to U+110000. The last entry starts with valid text, so a sound beginning must not
    // save the rest.
    const char* malformed[] = {
        "\xC3",             // cut sequence
        "\xC0\x80",         // overlong zero
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xFF",
        "ok\x80",
    };
    // The message prints the first byte as a number, since the text itself is not printable. Going
    // through unsigned char shows 0xFF as 255 even where char is signed.
    for (const char* text : malformed)
        EXPECT_EQ(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8), nullptr)
            << "byte " << static_cast<int>(static_cast<unsigned char>(text[0]));
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "x", 0x7777), nullptr) << "unknown encoding";
}

// Guards against buffers overrun or cut texts reported as success.
TEST(CFString, GetCStringNeedsRoomForTheTerminator) {
    // Three units, but five UTF-8 bytes (2 + 1 + 2), so six bytes are needed with the terminator.
    CFStringRef str = CFStringCreateWithCString(nullptr, "\xC3\xA9t\xC3\xA9", kCFStringEncodingUTF8);
    ASSERT_NE(str, nullptr);
    char exact[6] = "?????";
    EXPECT_TRUE(CFStringGetCString(str, exact, 6, kCFStringEncodingUTF8));
    EXPECT_STREQ(exact, "\xC3\xA9t\xC3\xA9");
    char small[6] = "?????";
    // Five bytes would hold the text but not its terminator, so the call must fail and write
    // nothing.
    EXPECT_FALSE(CFStringGetCString(str, small, 5, kCFStringEncodingUTF8));
    EXPECT_STREQ(small, "?????") << "a failed call must leave the buffer alone";
    // Here the room is sufficient; it fails because the accented letter has no ASCII form.
    EXPECT_FALSE(CFStringGetCString(str, small, 6, kCFStringEncodingASCII));
    EXPECT_FALSE(CFStringGetCString(str, small, 0, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(str, nullptr, 6, kCFStringEncodingUTF8));
    EXPECT_EQ(CFStringGetCStringPtr(str, kCFStringEncodingASCII), nullptr);

    UniChar units[3] = {7, 7, 7};
    // Units 2 and 3 are asked for and only unit 2 exists. The range is refused as a whole and not
    // trimmed to the valid part.
    CFStringGetCharacters(str, CFRangeMake(2, 2), units);
    EXPECT_EQ(units[0], 7) << "a range past the end copies nothing";
    // The range 1 to 2 ends exactly at the end of the string and is valid.
    CFStringGetCharacters(str, CFRangeMake(1, 2), units);
    EXPECT_EQ(units[0], u't');
    EXPECT_EQ(units[1], 0xE9);
    // Index 3 is one past the last unit and reads as 0, which a caller cannot tell from a real
    // zero character.
    EXPECT_EQ(CFStringGetCharacterAtIndex(str, 3), 0);
    CFRelease(str);
}

// Guards against overflow of the size computation that callers allocate by.
// Guards against byte conversions that cut a character or run past the buffer: whole
// characters only, zero characters kept, a null buffer measures.
TEST(CFString, GetBytesConvertsWholeCharactersThatFit) {
    // In UTF-8 these units take 1 + 1 + 2 + 4 = 8 bytes, the last two being one surrogate pair.
    const UniChar units[] = {u'a', 0, 0x00E9, 0xD83D, 0xDE00};
    CFStringRef str = CFStringCreateWithCharacters(kCFAllocatorDefault, units, 5);
    ASSERT_NE(str, nullptr);
    CFIndex used = -1;
    // The return value counts units converted and the out-parameter counts bytes, hence 5 and 8
    // for the same text.
    EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used),
              5);
    EXPECT_EQ(used, 8);
    uint8_t buffer[8] = {};
    EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 8, &used), 5);
    // The length is given explicitly on both sides, as the zero character would otherwise end the
    // comparison after "a".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), std::string("a\0\xC3\xA9\xF0\x9F\x98\x80", 8));
    // The first three units use 4 of the 6 bytes. The pair needs 4 more and only 2 are left, so
    // neither half of it is converted.
    EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 6, &used), 3)
        << "the emoji does not fit in what is left";
    EXPECT_EQ(used, 4);
    EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 5), kCFStringEncodingASCII, 0, false, buffer, 8, &used), 2)
        << "conversion stops at the first character without an ASCII form";
    EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(3, 2), kCFStringEncodingUTF16, 0, false, buffer, 8, &used),
              2);
    EXPECT_EQ(used, 4);
    // Unit 4 exists but the range ends at 6, past the length of 5, so nothing is converted.
    EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(4, 2), kCFStringEncodingUTF8, 0, false, buffer, 8, &used), 0);
    EXPECT_EQ(CFStringGetBytes(nullptr, CFRangeMake(0, 1), kCFStringEncodingUTF8, 0, false, buffer, 8, &used),
              0);
    CFRelease(str);
}

// The bound is a fixed number of bytes per UTF-16 unit: 3 for UTF-8, 2 for UTF-16 and 1 for
// MacRoman. Three is enough for UTF-8 because a 4-byte character occupies two units.
TEST(CFString, MaximumSizeForEncoding) {
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF16), 20);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingMacRoman), 10);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(-1, kCFStringEncodingUTF8), kCFNotFound);
    // Three times this length does not fit in a CFIndex. The answer is kCFNotFound and not a
    // wrapped, too small size, so callers must test for it before allocating.
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(LONG_MAX / 2, kCFStringEncodingUTF8), kCFNotFound);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(1, 0x7777), kCFNotFound);
}

// Guards against wrong byte tables for the single-byte encodings.
TEST(CFString, SingleByteEncodings) {
    // Each row is used in both directions: the bytes must decode to the text, and the string must
    // encode back to the same bytes.
    const struct {
        CFStringEncoding encoding;
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {kCFStringEncodingMacRoman, "\x8E\xDB\xD2", u"\u00E9\u20AC\u201C"},
        {kCFStringEncodingISOLatin1, "\xE9\xFF", u"\u00E9\u00FF"},
        {kCFStringEncodingASCII, "plain", u"plain"},
    };
    for (const auto& c : cases) {
        CFStringRef str = CFStringCreateWithCString(nullptr, c.bytes, c.encoding);
        ASSERT_NE(str, nullptr);
        EXPECT_EQ(UnitsOf(str), c.text);
        char back[16] = {};
        EXPECT_TRUE(CFStringGetCString(str, back, sizeof back, c.encoding));
        EXPECT_STREQ(back, c.bytes);
        CFRelease(str);
    }
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);

    // A lone surrogate has no UTF-8 form.
    const UniChar lone[] = {0xD800};
    // Creation accepts an unpaired surrogate, as units are stored unchecked here; only the
    // conversions to UTF-8 below refuse it.
    CFStringRef str = CFStringCreateWithCharacters(nullptr, lone, 1);
    ASSERT_NE(str, nullptr);
    char buffer[8] = {};
    EXPECT_FALSE(CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(CFStringGetCStringPtr(str, kCFStringEncodingUTF8), nullptr);
    CFRelease(str);
}

// Guards against constants that are freed by a release or made twice.
TEST(CFString, ConstantsAreInternedAndImmortal) {
    CFStringRef a = CFSTR("com.example.Key");
    EXPECT_EQ(a, CFSTR("com.example.Key"));
    // These releases have no matching retain. An ordinary object with a count of 1 would be gone
    // after the first, yet the constant is still read below.
    CFRelease(a);
    CFRelease(a);
    EXPECT_STREQ(CFStringGetCStringPtr(a, kCFStringEncodingUTF8), "com.example.Key");
    EXPECT_TRUE(CFEqual(a, CFSTR("com.example.Key")));
    EXPECT_FALSE(CFEqual(a, CFSTR("com.example.key")));
}

// Guards against lost or doubled counts when threads share an object.
TEST(CFObjects, ReferenceCountsAreThreadSafe) {
    CFStringRef str = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingUTF8);
    ASSERT_EQ(CFGetRetainCount(str), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread retains before it releases, and the test's own reference is held throughout,
        // so the count stays at 1 or more and the string cannot be freed while threads run.
        threads.emplace_back([str] {
            for (int i = 0; i < 10000; ++i) {
                CFRetain(str);
                CFRelease(str);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read only after the joins, when no thread can still be changing it, so 40,000 balanced pairs
    // must leave exactly 1.
    EXPECT_EQ(CFGetRetainCount(str), 1);
    EXPECT_EQ(CFRetain(str), str);
    EXPECT_EQ(CFGetRetainCount(str), 2);
    // Two releases, one for the extra retain above and one for the creation.
    CFRelease(str);
    CFRelease(str);
}

// Guards against numbers that silently change value in a conversion.
TEST(CFNumber, ConversionsReportWhetherTheValueFits) {
    const int64_t big = 3000000000LL;
    // 9007199254740993 is the first positive integer that a double cannot hold; it rounds to
    // 9007199254740992.
    const int64_t odd53 = (1LL << 53) + 1;
    const int32_t small = -5;
    const double half = 2.5;
    const double two = 2.0;
    const double nan = std::nan("");
    // "exact" is the expected return value and "expected" the number stored. A conversion that
    // returns false still writes its closest result, for example 3000000000 clamps to INT32_MAX.
    const struct {
        const char* what;
        CFNumberType fromType;
        const void* from;
        CFNumberType toType;
        bool exact;
        double expected;
    } cases[] = {
        {"int32 to int64", kCFNumberSInt32Type, &small, kCFNumberSInt64Type, true, -5},
        {"int64 to int32 clamps", kCFNumberSInt64Type, &big, kCFNumberSInt32Type, false, INT32_MAX},
        {"int64 to double", kCFNumberSInt64Type, &big, kCFNumberDoubleType, true, 3e9},
        {"2^53+1 to double", kCFNumberSInt64Type, &odd53, kCFNumberDoubleType, false, 9007199254740992.0},
        {"2.5 to int32 truncates", kCFNumberDoubleType, &half, kCFNumberSInt32Type, false, 2},
        {"2.0 to int32", kCFNumberDoubleType, &two, kCFNumberSInt32Type, true, 2},
        {"nan to int32", kCFNumberDoubleType, &nan, kCFNumberSInt32Type, false, 0},
    };
    for (const auto& c : cases) {
        CFNumberRef number = CFNumberCreate(nullptr, c.fromType, c.from);
        ASSERT_NE(number, nullptr) << c.what;
        EXPECT_EQ(CFGetTypeID(number), CFNumberGetTypeID());
        // No row expects -1, so an output that was never written is noticed.
        double got = -1;
        // The call writes through an untyped pointer, so each branch must supply a variable of
        // exactly the width that toType names.
        if (c.toType == kCFNumberDoubleType) {
            EXPECT_EQ(CFNumberGetValue(number, c.toType, &got), c.exact) << c.what;
        } else if (c.toType == kCFNumberSInt64Type) {
            int64_t value = -1;
            EXPECT_EQ(CFNumberGetValue(number, c.toType, &value), c.exact) << c.what;
            got = static_cast<double>(value);
        } else {
            int32_t value = -1;
            EXPECT_EQ(CFNumberGetValue(number, c.toType, &value), c.exact) << c.what;
            got = value;
        }
        EXPECT_EQ(got, c.expected) << c.what;
        CFRelease(number);
    }

    const int32_t two32 = 2;
    CFNumberRef i = CFNumberCreate(nullptr, kCFNumberSInt32Type, &two32);
    CFNumberRef d = CFNumberCreate(nullptr, kCFNumberDoubleType, &two);
    EXPECT_TRUE(CFEqual(i, d)) << "numbers compare by value";
    EXPECT_FALSE(CFNumberIsFloatType(i));
    EXPECT_TRUE(CFNumberIsFloatType(d));
    int32_t unused = 0;
    EXPECT_FALSE(CFNumberGetValue(i, 999, &unused)) << "unknown type";
    CFRelease(i);
    CFRelease(d);
    // Creation refuses an unknown type and a null value pointer, so no number object ever exists
    // without a value.
    EXPECT_EQ(CFNumberCreate(nullptr, 999, &two32), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
}

// Guards against crashes when a caller passes null or the wrong kind of object.
TEST(CFObjects, NullAndMismatchedObjectsGiveEmptyAnswers) {
    CFRelease(nullptr);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    // Two nulls do not count as equal, so CFEqual cannot be used to find that both objects are
    // absent.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringCreateWithCharacters(nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(CFStringCreateWithCharacters(nullptr, nullptr, -1), nullptr);
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    EXPECT_EQ(CFStringGetCStringPtr(nullptr, kCFStringEncodingUTF8), nullptr);
    int32_t value = 7;
    EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &value));
    EXPECT_EQ(value, 7);

    // A string is not a number and a number is not a string.
    CFStringRef str = CFSTR("42");
    // The object's real type is checked at run time, despite the cast. The text "42" is not
    // parsed, and the value stays 7 for the number created next.
    EXPECT_FALSE(CFNumberGetValue(reinterpret_cast<CFNumberRef>(str), kCFNumberSInt32Type, &value));
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(number)), 0);
    EXPECT_FALSE(CFEqual(str, number));
    CFRelease(number);

    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    // Null reads as false, so the value alone does not tell a missing boolean from
    // kCFBooleanFalse.
    EXPECT_FALSE(CFBooleanGetValue(nullptr));
}
