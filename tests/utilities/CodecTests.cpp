// Text encodings of the registry: Base64 lines, hexadecimal pairs and the UTF-8 validator.
#include "Common/Utilities/Base64Codec.h"
#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/RegistryHelper.h"
#include "Common/Utilities/Utf8Codec.h"
#include "ZoStringText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Checks the registry's text codecs by running each one over a table of inputs with known answers,
// then sending random bytes through encoder and decoder and expecting them back unchanged.
// RandomBytes feeds the Base64 tests, while the hexadecimal test builds its own strings. The
// generator is passed by reference, so successive calls continue one sequence, and its seed is a
// constant, so a failing size fails again on the next run.
ZoMemoryBuffer RandomBytes(std::mt19937& random, size_t size) {
    ZoMemoryBuffer buffer;
    if (buffer.init(size))
        for (size_t i = 0; i < size; ++i)
            buffer.Data()[i] = static_cast<char>(random() & 0xFF);
    return buffer;
}

TEST(Base64Codec, KnownTextsWithACrLfAfterEveryLine) {
    // Expected bytes with zeros in them carry an explicit length, because a plain literal would
    // end at the first zero. 48 bytes make 16 groups of four characters, exactly one line of 64;
    // byte 49 starts a second line, "AA==".
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"M", "TQ==\r\n"},
        {"Ma", "TWE=\r\n"},
        {"Man", "TWFu\r\n"},
        {std::string("\0\xFF\xFE", 3), "AP/+\r\n"},
        {std::string(48, '\0'), std::string(64, 'A') + "\r\n"},
        {std::string(49, '\0'), std::string(64, 'A') + "\r\nAA==\r\n"},
    };
    for (const auto& c : cases) {
        // The old content shows that Encode replaces the output rather than adding to it, even for
        // empty input, where the answer is still true.
        ZoString text("stale");
        EXPECT_TRUE(Base64Codec::Encode(ZoMemoryBuffer(c.bytes.data(), c.bytes.size()), text));
        EXPECT_EQ(Text(text), c.text);
    }
}

// 100 bytes are 136 characters in lines of 64, 64 and 8, each ended by CR LF.
TEST(Base64Codec, HundredBytesMakeThreeLines) {
    std::mt19937 random(1);
    ZoString text;
    ASSERT_TRUE(Base64Codec::Encode(RandomBytes(random, 100), text));
    const std::string encoded = Text(text);
    ASSERT_EQ(encoded.size(), 136u + 6u);
    EXPECT_EQ(encoded.substr(64, 2), "\r\n");
    // The second break sits at 64 + 2 + 64 = 130 and the third at 130 + 2 + 8 = 140.
    EXPECT_EQ(encoded.substr(130, 2), "\r\n");
    EXPECT_EQ(encoded.substr(140, 2), "\r\n");
    EXPECT_EQ(encoded.find('\r'), 64u);
}

// Padding is optional: "TWE" holds 18 bits, which give two bytes with two bits dropped. A lone "T"
// holds only six bits, less than a byte, so nothing comes out.
TEST(Base64Codec, DecodingSkipsEverythingOutsideTheAlphabet) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TW\r\nFu\r\n", "Man"},
        {" T!W@F#u ", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},
        {"TQ", "M"},
        {"T", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const ZoMemoryBuffer decoded = Base64Codec::Decode(ZoString(c.text));
        // An empty result may have a null Data(), which std::string must not be given.
        EXPECT_EQ(std::string(decoded.Data() ? decoded.Data() : "", MemorySize(decoded.Size())), c.bytes) << c.text;
    }
}

TEST(Base64Codec, RoundTripsRandomBuffersOfEverySizeUpTo200) {
    std::mt19937 random(42);
    // These sizes meet every remainder of three, so every padding, and reach 268 characters over
    // five lines.
    for (size_t size = 0; size <= 200; ++size) {
        const ZoMemoryBuffer bytes = RandomBytes(random, size);
        ZoString text;
        ASSERT_TRUE(Base64Codec::Encode(bytes, text)) << size;
        EXPECT_TRUE(Base64Codec::Decode(text) == bytes) << size;
    }
}

TEST(HexEncoding, PairsOfUpperCaseDigits) {
    EXPECT_EQ(Text(RegistryHelper::EncodeToHex(ZoString("\x0A\xFF\x00\x5c", 4))), "0AFF005C");
    EXPECT_EQ(Text(RegistryHelper::DecodeFromHex(ZoString("0AFF"))), "\x0A\xFF");
    EXPECT_EQ(Text(RegistryHelper::DecodeFromHex(ZoString("007F80"))), std::string("\x00\x7F\x80", 3));
    // An odd number of digits gives an empty result, not the whole pairs before the last digit.
    EXPECT_TRUE(RegistryHelper::DecodeFromHex(ZoString("0AF")).IsEmpty());
    EXPECT_TRUE(RegistryHelper::DecodeFromHex(ZoString()).IsEmpty());
    EXPECT_TRUE(RegistryHelper::EncodeToHex(ZoString()).IsEmpty());

    std::mt19937 random(7);
    for (size_t size = 0; size <= 200; ++size) {
        std::string bytes;
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(random() & 0xFF));
        const ZoString hex = RegistryHelper::EncodeToHex(ZoString(bytes.data(), bytes.size()));
        ASSERT_EQ(hex.Size(), 2 * size);
        EXPECT_EQ(Text(RegistryHelper::DecodeFromHex(hex)), bytes) << size;
    }
}

// The accepted rows include U+10FFFF, the highest code point, and a zero byte inside the text,
// which must not end the check early.
TEST(Utf8Codec, AcceptsOnlyWellFormedText) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xF4\x8F\xBF\xBF", true},
        {std::string("a\0b", 3), true},
        {"\xC0\x80", false},         // overlong zero
        {"\xE0\x80\xAF", false},     // overlong "/"
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // lone continuation byte
        {"\xFF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Codec::IsValid(c.bytes.data(), c.bytes.size()), c.valid);
}

} // namespace
