// The encoded shader-text format: the decoder against fixed expectations, and the
// encoder and decoder against each other.
#include "Common/OpenGLHelpers/ShaderCodec.h"
#include "Common/OpenGLHelpers/ShaderDecoder.h"
#include "ShaderEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Buffer = std::unique_ptr<char[]>;

unsigned char Key(int64_t k) {
    return static_cast<unsigned char>((ShaderCodec::kKeySeed + k * ShaderCodec::kKeyStep) %
                                      ShaderCodec::kKeyModulus);
}

int64_t Check(const std::string& bytes) {
    return ShaderCodec::CheckValue(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Buffer Decode(const std::string& encoded, int decodedLength, long long check, int& outLength) {
    ShaderDecoder decoder;
    return Buffer(decoder.DoDecode(encoded.data(), int(encoded.size()), decodedLength, check, outLength));
}

} // namespace

// Guards against accepting a grid that is not square, and against a negative length or
// a null text reaching the square root or the reads.
TEST(ShaderDecoder, RejectsTextsThatAreNotASquareGrid) {
    const std::string bytes(64, 'x');
    ShaderDecoder decoder;
    const struct {
        const char* source;
        int length;
    } cases[] = {{bytes.data(), 8},  {bytes.data(), 12}, {bytes.data(), 23},
                 {bytes.data(), -4}, {bytes.data(), -1}, {nullptr, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        int outLength = 99;
        EXPECT_EQ(decoder.DoDecode(c.source, c.length, 5, 0, outLength), nullptr);
        EXPECT_EQ(outLength, 0);
    }
}

// Guards against the check value or the picking taking in the bytes of a broken cell.
TEST(ShaderDecoder, LengthSixIsOneCellOfFour) {
    const std::string encoded = "\x41\x42\x43\x44\x45\x46";
    int outLength = 0;
    Buffer result = Decode(encoded, 1, Check(encoded.substr(0, 4)), outLength);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(outLength, 1);
    EXPECT_EQ(static_cast<unsigned char>(result[0]), 0x41 ^ Key(0));

    EXPECT_EQ(Decode(encoded, 1, Check(encoded), outLength), nullptr);
    EXPECT_EQ(outLength, 1);
}

TEST(ShaderDecoder, EmptyTextGivesEmptyBuffer) {
    int outLength = 0;
    Buffer result = Decode("", 7, 0, outLength);
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(outLength, 7);
    ShaderDecoder decoder;
    Buffer fromNull(decoder.DoDecode(nullptr, 0, 0, 0, outLength));
    EXPECT_NE(fromNull, nullptr);
}

// Guards against a wrong cell order: for n = 2 the picked cells 0, 1, 2, 3 land at
// positions 3, 1, 0, 2, each unmasked with its own key byte.
TEST(ShaderDecoder, TwoByTwoPlacement) {
    std::string encoded(16, '\x55');
    const char wanted[4] = {'A', 'B', 'C', 'D'}; // plain byte carried by cell k
    for (size_t k = 0; k < 4; ++k)
        encoded[4 * k + k] = static_cast<char>(wanted[k] ^ Key(static_cast<int64_t>(k)));
    int outLength = 0;
    Buffer result = Decode(encoded, 4, Check(encoded), outLength);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result.get(), 4), "CBDA");
}

// Guards against a check value that misses a byte or a bit, and against a decoder that
// goes on after a mismatch.
TEST(ShaderDecoder, WrongCheckValueIsRejectedWithTheDecodedLength) {
    EncodedShader enc;
    ASSERT_TRUE(EncodeShader("void main() { gl_FragColor = vec4(1.0); }", 41, enc));
    int outLength = 0;
    EXPECT_EQ(Decode(enc.text, enc.decodedLength, enc.checkValue + 1, outLength), nullptr);
    EXPECT_EQ(outLength, enc.decodedLength);

    for (size_t i : {size_t(0), enc.text.size() / 2, enc.text.size() - 1}) {
        std::string changed = enc.text;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_EQ(Decode(changed, enc.decodedLength, enc.checkValue, outLength), nullptr) << i;
    }
}

// Guards against the trailing bytes of a broken cell entering the check value or the text.
TEST(ShaderDecoder, BytesAfterTheLastCellChangeNothing) {
    EncodedShader enc;
    ASSERT_TRUE(EncodeShader("uniform float a;", 16, enc));
    int outLength = 0;
    Buffer plain = Decode(enc.text, enc.decodedLength, enc.checkValue, outLength);
    ASSERT_NE(plain, nullptr);
    for (const char* tail : {"\x01", "\xff\xfe", "abc"}) {
        Buffer more = Decode(enc.text + tail, enc.decodedLength, enc.checkValue, outLength);
        ASSERT_NE(more, nullptr) << tail;
        EXPECT_EQ(std::string(more.get(), 16), std::string(plain.get(), 16));
    }
}

// Guards against a key stream that wraps or overflows on long texts: every key byte is
// the counter's value reduced by the modulus, however far the stream runs.
TEST(ShaderDecoder, KeyStreamFollowsItsCounterForLongTexts) {
    ShaderCodec::KeyStream key;
    for (int64_t k = 0; k < 30000000; ++k) {
        const unsigned char got = key.Next();
        if (got != Key(k)) FAIL() << "key byte " << k << " is " << int(got) << ", not " << int(Key(k));
    }
}

// Guards against the encoder and decoder disagreeing on any byte value, length or grid
// size, including texts that fill their grid exactly and texts that hold NUL bytes.
TEST(ShaderDecoder, RoundTripsRandomTexts) {
    std::mt19937 rng(12345);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : std::initializer_list<size_t>{1023, 1024, 1025, 4095, 16384, 16385, 65537})
        lengths.push_back(n);
    for (size_t length : lengths) {
        std::string plain(length, '\0');
        for (char& c : plain)
            c = static_cast<char>(rng());
        EncodedShader enc;
        ASSERT_TRUE(EncodeShader(plain.data(), plain.size(), enc)) << length;
        ASSERT_EQ(enc.length, int(enc.text.size()));
        ASSERT_EQ(enc.decodedLength, int(length));
        const int64_t side = ShaderCodec::GridSide(enc.length / 4);
        ASSERT_GE(side, 0);
        ASSERT_GE(side * side, int64_t(length));
        if (side > 0) {
            ASSERT_LT((side - 1) * (side - 1), int64_t(length)); // the smallest grid
        }

        int outLength = -1;
        Buffer decoded = Decode(enc.text, enc.decodedLength, enc.checkValue, outLength);
        ASSERT_NE(decoded, nullptr) << length;
        EXPECT_EQ(outLength, int(length));
        ASSERT_EQ(std::string(decoded.get(), length), plain) << length;
        EXPECT_EQ(std::string(decoded.get() + length, size_t(side * side) - length),
                  std::string(size_t(side * side) - length, ' '));
    }
}

// Guards against a grid side taken from a single-precision square root, which stops
// being exact past 2^24 cells and would reject large square grids.
TEST(ShaderDecoder, GridSideIsExactForLargeSizes) {
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(4095), int64_t(4097), int64_t(8191), int64_t(23170),
                      int64_t(3037000499)}) {
        EXPECT_EQ(ShaderCodec::GridSide(n * n), n);
        if (n > 1) {
            EXPECT_EQ(ShaderCodec::GridSide(n * n - 1), -1) << n;
            EXPECT_EQ(ShaderCodec::GridSide(n * n + 1), -1) << n;
        }
    }
    EXPECT_EQ(ShaderCodec::GridSide(-4), -1);

    // 4097 * 4097 cells: single precision rounds this size down to a non-square. An
    // all-zero text has check value 0 and decodes to the key stream itself.
    const int64_t n = 4097;
    const std::string encoded(size_t(4 * n * n), '\0');
    int outLength = 0;
    Buffer decoded = Decode(encoded, 10, 0, outLength);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(outLength, 10);
    EXPECT_EQ(static_cast<unsigned char>(decoded[n - 1]), Key(0));       // cell 0: last column, top row
    EXPECT_EQ(static_cast<unsigned char>(decoded[0]), Key((n - 1) * n)); // last row: first column, downward
}

// Guards against texts whose encoded length would not fit the decoder's int length.
TEST(ShaderDecoder, EncoderRefusesTextsTooLongToDecode) {
    EXPECT_EQ(MaxPlainShaderLength(), size_t(23170) * 23170);
    EncodedShader enc;
    enc.length = 42;
    EXPECT_FALSE(EncodeShader("", MaxPlainShaderLength() + 1, enc));
    EXPECT_FALSE(EncodeShader(nullptr, 3, enc));
    EXPECT_EQ(enc.length, 42);
    EXPECT_TRUE(EncodeShader(nullptr, 0, enc));
    EXPECT_EQ(enc.length, 0);
}
