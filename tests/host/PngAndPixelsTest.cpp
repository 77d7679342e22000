// The host's image plumbing: PNG files of every colour type in, 8- and 16-bit files out,
// and the pixel buffers of the three texture formats.
#include "HalfFloat.h"
#include "PixelPacking.h"
#include "PngFile.h"
#include "TestPattern.h"
#include "HostRunner.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <ostream>

namespace {

// Writes a 2 x 1 PNG of any colour type with libpng directly; row holds the packed row.
void WriteRawPng(const std::string& path, int colourType, int bitDepth, const std::vector<png_byte>& row,
                 const std::vector<png_color>& palette = {}) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2, 1, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    png_bytep rows[1] = {const_cast<png_bytep>(row.data())};
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

struct ColourTypeCase {
    const char* name;
    int colourType;
    int bitDepth;
    std::vector<png_byte> row;
    uint16_t expected[2][4]; // RGBA of the two pixels, 16-bit
};

void PrintTo(const ColourTypeCase& c, std::ostream* os) {
    *os << c.name;
}

class PngColourTypeTest : public ::testing::TestWithParam<ColourTypeCase> {};

} // namespace

// Guards against a colour type read without its expansion to RGBA (grey not copied to
// all channels, palette not looked up, low bit depths not widened, a missing alpha not
// made opaque, 16-bit samples in the file's byte order).
TEST_P(PngColourTypeTest, ReadsAsRgba) {
    const ColourTypeCase& c = GetParam();
    TemporaryFolder folder;
    const std::string path = folder / "in.png";
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
    WriteRawPng(path, c.colourType, c.bitDepth, c.row,
                c.colourType == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{});
    RgbaImage image;
    int depth = 0;
    std::string error;
    ASSERT_TRUE(PngFile::Read(path, image, depth, error)) << error;
    EXPECT_EQ(depth, c.bitDepth);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 1);
    for (int x = 0; x < 2; ++x)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(image.Pixel(x, 0)[ch], c.expected[x][ch]) << "pixel " << x << " channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(
    Types, PngColourTypeTest,
    ::testing::Values(
        ColourTypeCase{"Grey8",
                       PNG_COLOR_TYPE_GRAY,
                       8,
                       {0x00, 0x80},
                       {{0, 0, 0, 65535}, {0x8080, 0x8080, 0x8080, 65535}}},
        ColourTypeCase{
            "Grey1", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {{0, 0, 0, 65535}, {65535, 65535, 65535, 65535}}},
        ColourTypeCase{"GreyAlpha8",
                       PNG_COLOR_TYPE_GRAY_ALPHA,
                       8,
                       {0xFF, 0x00, 0x00, 0xFF},
                       {{65535, 65535, 65535, 0}, {0, 0, 0, 65535}}},
        ColourTypeCase{
            "Palette8", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{0, 0, 65535, 65535}, {65535, 0, 0, 65535}}},
        ColourTypeCase{"Rgb16",
                       PNG_COLOR_TYPE_RGB,
                       16,
                       {0x12, 0x34, 0, 0, 0xFF, 0xFF, 0, 1, 0, 2, 0, 3},
                       {{0x1234, 0, 0xFFFF, 65535}, {1, 2, 3, 65535}}},
        ColourTypeCase{"Rgba8",
                       PNG_COLOR_TYPE_RGB_ALPHA,
                       8,
                       {1, 2, 3, 4, 5, 6, 7, 8},
                       {{257, 514, 771, 1028}, {1285, 1542, 1799, 2056}}}),
    [](const ::testing::TestParamInfo<ColourTypeCase>& test) { return std::string(test.param.name); });

// Guards against lost precision or swapped bytes in written files: 16-bit images come
// back sample for sample, 8-bit images exactly for 8-bit values.
TEST(PngFileTest, WrittenImagesReadBackUnchanged) {
    TemporaryFolder folder;
    for (int depth : {8, 16}) {
        RgbaImage image(7, 5);
        for (size_t i = 0; i < image.samples.size(); ++i)
            image.samples[i] = static_cast<uint16_t>(depth == 16 ? i * 2731 + 1 : (i * 37 % 256) * 257);
        std::string error;
        const std::string path = folder / ("out" + std::to_string(depth) + ".png");
        ASSERT_TRUE(PngFile::Write(path, image, depth, error)) << error;
        RgbaImage back;
        int readDepth = 0;
        ASSERT_TRUE(PngFile::Read(path, back, readDepth, error)) << error;
        EXPECT_EQ(readDepth, depth);
        EXPECT_EQ(back.width, 7);
        EXPECT_EQ(back.height, 5);
        EXPECT_TRUE(back.samples == image.samples) << depth << "-bit";
    }
}

// Guards against the texture buffers holding the channels in the wrong order (they are
// B, G, R, A) or at the wrong precision, for each of the three formats.
TEST(PixelPackingTest, BuffersAreBgraAndRoundTrip) {
    RgbaImage image(1, 1);
    const uint16_t rgba[4] = {0x1111 * 3, 0x1111 * 7, 0x1111 * 11, 0xFFFF};
    std::memcpy(image.samples.data(), rgba, sizeof rgba);

    const std::vector<uint8_t> bytes = PixelPacking::Pack(image, PF_BGRA8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xBB, 0x77, 0x33, 0xFF}));

    const std::vector<uint8_t> floats = PixelPacking::Pack(image, PF_BGRA32F);
    ASSERT_EQ(floats.size(), 16u);
    float blue = 0;
    std::memcpy(&blue, floats.data(), 4);
    EXPECT_FLOAT_EQ(blue, 0x1111 * 11 / 65535.0f);

    const std::vector<uint8_t> halves = PixelPacking::Pack(image, PF_BGRA16);
    ASSERT_EQ(halves.size(), 8u);
    uint16_t alpha = 0;
    std::memcpy(&alpha, halves.data() + 6, 2);
    EXPECT_EQ(alpha, 0x3C00); // 1.0

    for (PixelFormat format : {PF_BGRA8, PF_BGRA16, PF_BGRA32F}) {
        const std::vector<uint8_t> packed = PixelPacking::Pack(image, format);
        const RgbaImage back = PixelPacking::Unpack(packed.data(), 1, 1, format);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(back.samples[c], rgba[c], format == PF_BGRA16 ? 16 : 0) << "format " << format;
    }
}

// Guards against wrong rounding, subnormals and overflow in the half-float conversion
// that the bgra16 format depends on.
TEST(HalfFloatTest, ConvertsKnownValues) {
    // value, its half, and the value that half stands for.
    const struct {
        float value;
        uint16_t half;
        float back;
    } cases[] = {{0.0f, 0x0000, 0.0f},
                 {-0.0f, 0x8000, -0.0f},
                 {1.0f, 0x3C00, 1.0f},
                 {0.5f, 0x3800, 0.5f},
                 {65504.0f, 0x7BFF, 65504.0f},
                 {65520.0f, 0x7C00, INFINITY},
                 {5.9604645e-8f, 0x0001, 5.9604645e-8f},            // 2^-24, smallest subnormal
                 {6.1035156e-5f, 0x0400, 6.1035156e-5f},            // smallest normal
                 {1.0f + 1.0f / 2048, 0x3C00, 1.0f},                // a tie goes to even
                 {1.0f + 3.0f / 2048, 0x3C02, 1.0f + 4.0f / 2048}}; // a tie goes to even
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
        EXPECT_EQ(HalfToFloat(c.half), c.back) << c.half;
    }
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(std::nanf("")))));
}

// Guards against a test pattern that is blank, mis-sized or without the detail it
// promises: bars across the top, a dark text band at the bottom with lit glyph pixels.
TEST(TestPatternTest, HasBarsAndText) {
    const RgbaImage image = TestPattern::Make(320, 180);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 180);
    const uint16_t* yellow = image.Pixel(320 / 8 + 20, 40); // the second bar
    EXPECT_EQ(yellow[0], yellow[1]);
    EXPECT_EQ(yellow[2], 0);
    EXPECT_GT(yellow[0], 40000);
    int lit = 0;
    for (int y = 180 * 82 / 100; y < 179; ++y)
        for (int x = 1; x < 319; ++x)
            lit += image.Pixel(x, y)[0] == 65535;
    EXPECT_GT(lit, 100);
}
