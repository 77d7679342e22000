// Read-back into caller memory on real GL: each pixel format's layout, the region and
// buffer limits, positive, zero and negative strides, planes, and the refusals that
// must leave the caller's memory alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "RenderTargetsFixture.h"

using namespace rendertargets_test;

namespace {

constexpr unsigned char kUntouched = 0xCD;

// A half-precision value as a float (normal and zero values only, all the tests use).
float HalfToFloat(uint16_t half) {
    const int sign = half >> 15;
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    const float magnitude = exponent == 0 ? 0.0f : std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
    return sign ? -magnitude : magnitude;
}

// The channels of texel (x, y) of the test images, in R, G, B, A order.
void ByteTexel(int x, int y, unsigned char rgba[4]) {
    rgba[0] = static_cast<unsigned char>(10 * x + 50 * y + 1);
    rgba[1] = static_cast<unsigned char>(rgba[0] + 3);
    rgba[2] = static_cast<unsigned char>(rgba[0] + 7);
    rgba[3] = static_cast<unsigned char>(200 - x - y);
}

// Multiples of 1/8: exact in half and single precision.
void FloatTexel(int x, int y, float rgba[4]) {
    rgba[0] = static_cast<float>(x + 1) / 8.0f;
    rgba[1] = static_cast<float>(y + 1) / 4.0f;
    rgba[2] = static_cast<float>(-(x + y)) / 2.0f;
    rgba[3] = 0.5f + static_cast<float>(x) / 8.0f;
}

// How one pixel format lands in the caller's buffer.
struct FormatCase {
    PixelFormat format;
    bool floatTexels; // the texture is filled with FloatTexel, else ByteTexel
    int bytes;        // bytes per pixel in the caller's buffer
    int channels;     // values per pixel, in B, G, R, A order (or A alone)
};

// The value the caller's buffer must hold for channel c of pixel (x, y).
float Expected(const FormatCase& fc, int x, int y, int c) {
    static const int bgra[4] = {2, 1, 0, 3};
    const int channel = fc.channels == 1 ? 3 : bgra[c];
    if (fc.floatTexels) {
        float rgba[4];
        FloatTexel(x, y, rgba);
        return rgba[channel];
    }
    unsigned char rgba[4];
    ByteTexel(x, y, rgba);
    return fc.format == PF_MONO32F ? rgba[channel] / 255.0f : float(rgba[channel]);
}

// Channel c of pixel i as the caller's buffer holds it.
float Stored(const FormatCase& fc, const unsigned char* buffer, int i, int c) {
    const unsigned char* pixel = buffer + i * fc.bytes;
    const int size = fc.bytes / fc.channels;
    if (size == 1) return pixel[c];
    if (size == 2) {
        uint16_t half;
        std::memcpy(&half, pixel + 2 * c, 2);
        return HalfToFloat(half);
    }
    float value;
    std::memcpy(&value, pixel + 4 * c, 4);
    return value;
}

void FillTestImage(GLContextHolder* context, const TextureParams& texture, bool floatTexels) {
    const int count = texture.nWidth * texture.nHeight;
    if (floatTexels) {
        std::vector<float> texels(size_t(count) * 4);
        for (int i = 0; i < count; ++i)
            FloatTexel(i % texture.nWidth, i / texture.nWidth, &texels[size_t(i) * 4]);
        Fill(context, texture, GL_RGBA, GL_FLOAT, texels.data());
    } else {
        std::vector<unsigned char> texels(size_t(count) * 4);
        for (int i = 0; i < count; ++i)
            ByteTexel(i % texture.nWidth, i / texture.nWidth, &texels[size_t(i) * 4]);
        Fill(context, texture, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
}

// A BGRA8 word with the pixel's coordinates in it.
uint32_t CoordinateWord(int x, int y) {
    return 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
}

} // namespace

// Guards against a wrong GL format or type for a pixel format (swapped channels, wrong
// sample size), and against rows padded past the caller's tightly packed buffer (a
// 5-pixel row of single bytes is not a multiple of GL's default pack alignment).
TEST_F(RenderTargetsTest, EachPixelFormatLandsInItsLayout) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(context->bARB_half_float_vertex);
    const FormatCase cases[] = {
        {PF_BGRA8, false, 4, 4},       {PF_BGRA8_ALT, false, 4, 4}, {PF_BGRA32F, true, 16, 4},
        {PF_BGRA32F_ALT, true, 16, 4}, {PF_BGRA16, true, 8, 4},     {PF_BGRA16_ALT, true, 8, 4},
        {PF_MONO8, false, 1, 1},       {PF_MONO32F, false, 4, 1},
    };
    const int width = 5;
    const int height = 3;
    for (const FormatCase& fc : cases) {
        SCOPED_TRACE(fc.format);
        TextureParams texture = Texture(context, width, height, fc.format);
        ASSERT_NE(nullptr, texture.pTexture);
        FillTestImage(context, texture, fc.floatTexels);

        const size_t bytes = size_t(width * height * fc.bytes);
        std::vector<unsigned char> buffer(bytes + 64, kUntouched);
        ASSERT_TRUE(manager->DumpTexture(context, texture, width, height, 0, buffer.data()));
        for (int i = 0; i < width * height; ++i)
            for (int c = 0; c < fc.channels; ++c)
                ASSERT_NEAR(Expected(fc, i % width, i / width, c), Stored(fc, buffer.data(), i, c), 1e-6f)
                    << "pixel " << i << " channel " << c;
        for (size_t i = bytes; i < buffer.size(); ++i)
            ASSERT_EQ(kUntouched, buffer[i]) << "written past the buffer at " << i;
        manager->FreeTexture(texture);
    }
    // The context's own pack state is as it was.
    EXPECT_EQ(4, GLInteger(GL_PACK_ALIGNMENT));
    EXPECT_EQ(0, GLInteger(GL_PACK_ROW_LENGTH));
}

// Guards against rows placed anywhere but where the stride says (bottom row lowest in
// memory for a negative stride), and against strides that would write outside the
// caller's rows.
TEST_F(RenderTargetsTest, StridesPlaceRowsOrAreRefused) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    const int width = 100;
    const int height = 3;
    TextureParams texture = Texture(context, width, height);
    std::vector<uint32_t> image(size_t(width) * height);
    for (int i = 0; i < width * height; ++i)
        image[size_t(i)] = CoordinateWord(i % width, i / width);
    Fill(context, texture, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data());

    const struct {
        int stride;
        bool accepted;
        int rowOffsets[3]; // bytes from the caller's pointer to rows 0 (bottom), 1, 2
    } cases[] = {
        {400, true, {0, 400, 800}},    {0, true, {0, 400, 800}}, {480, true, {0, 480, 960}},
        {-400, true, {-800, -400, 0}}, {402, false, {0, 0, 0}},  {200, false, {0, 0, 0}},
    };
    const ptrdiff_t middle = 2048; // the caller's pointer, with room below it
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.stride);
        std::vector<unsigned char> arena(4096, kUntouched);
        std::vector<unsigned char> expected = arena;
        if (tc.accepted)
            for (int row = 0; row < height; ++row)
                std::memcpy(&expected[size_t(middle + tc.rowOffsets[row])], &image[size_t(row) * width], 400);

        interposer->ResetCounts();
        EXPECT_EQ(tc.accepted,
                  manager->DumpTexture(context, texture, width, height, tc.stride, &arena[middle]));
        EXPECT_EQ(tc.accepted ? 1u : 0u, interposer->Calls("glReadPixels"));
        EXPECT_TRUE(arena == expected);
    }
}

// Guards against a read that takes the caller's buffer size instead of the region (or
// the reverse), and against a region origin that is not honoured.
TEST_F(RenderTargetsTest, RegionLimitsTheReadInsideALargerBuffer) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    const int width = 1920;
    const int height = 1080;
    TextureParams texture = Texture(context, width, height);
    std::vector<uint32_t> image(size_t(width) * height);
    for (int i = 0; i < width * height; ++i)
        image[size_t(i)] = CoordinateWord(i % width, i / width);
    Fill(context, texture, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data());

    const int side = 4096;
    std::vector<uint32_t> buffer(size_t(side) * side, 0xCDCDCDCDu);
    ASSERT_TRUE(manager->DumpTexture(context, texture, side, side, side * 4, buffer.data()));
    for (int y : {0, 1, 539, 1079})
        for (int x : {0, 1, 1000, 1919})
            ASSERT_EQ(CoordinateWord(x, y), buffer[size_t(y * side + x)]) << x << "," << y;
    size_t written = 0;
    for (uint32_t word : buffer)
        written += word != 0xCDCDCDCDu;
    EXPECT_EQ(size_t(width) * height, written);

    // A region inside the texture: a buffer that takes less than the region gets what it
    // takes, one that takes more gets the region and nothing beside it.
    TextureParams region = texture;
    region.nRegionX = 100;
    region.nRegionY = 50;
    region.nRegionWidth = 300;
    region.nRegionHeight = 200;
    std::vector<uint32_t> small(size_t(250) * 150, 0xCDCDCDCDu);
    ASSERT_TRUE(manager->DumpTexture(context, region, 250, 150, 0, small.data()));
    EXPECT_EQ(CoordinateWord(100, 50), small.front());
    EXPECT_EQ(CoordinateWord(349, 199), small.back());

    std::vector<uint32_t> large(size_t(400) * 300, 0xCDCDCDCDu);
    ASSERT_TRUE(manager->DumpTexture(context, region, 400, 300, 400 * 4, large.data()));
    EXPECT_EQ(CoordinateWord(100, 50), large[0]);
    EXPECT_EQ(CoordinateWord(399, 249), large[size_t(199) * 400 + 299]);
    EXPECT_EQ(0xCDCDCDCDu, large[300]);               // beside the region's first row
    EXPECT_EQ(0xCDCDCDCDu, large[size_t(200) * 400]); // above its last row
}

// Guards against bad arguments reaching GL or the caller's memory.
TEST_F(RenderTargetsTest, BadReadRequestsAreRefusedBeforeAnyGLCall) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams texture = Texture(context, 4, 4);
    std::vector<uint32_t> buffer(16, 0xCDCDCDCDu);
    uint32_t* data = buffer.data();

    const struct {
        const char* what;
        IGLContext* context;
        void* data;
        int width, height, regionWidth, regionHeight;
    } cases[] = {
        {"null context", nullptr, data, 4, 4, 4, 4},
        {"null buffer", context, nullptr, 4, 4, 4, 4},
        {"zero width", context, data, 0, 4, 4, 4},
        {"negative height", context, data, 4, -1, 4, 4},
        {"zero region width", context, data, 4, 4, 0, 4},
        {"negative region height", context, data, 4, 4, 4, -5},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        TextureParams request = texture;
        request.nRegionWidth = tc.regionWidth;
        request.nRegionHeight = tc.regionHeight;
        interposer->ResetCounts();
        EXPECT_FALSE(manager->DumpTexture(tc.context, request, tc.width, tc.height, 0, tc.data));
        EXPECT_FALSE(manager->DumpTextureToPlanes(tc.context, request, tc.width, tc.height, 0, tc.data,
                                                  nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, interposer->TotalCalls());
    }
    EXPECT_FALSE(manager->DumpTextureToPlanes(context, texture, 4, 4, 0, nullptr, nullptr, nullptr, nullptr));

    // Formats that are not read: refused once the texture is attached, nothing read.
    for (PixelFormat format :
         {PF_UNSUPPORTED_2, PF_UNSUPPORTED_5, static_cast<PixelFormat>(42), static_cast<PixelFormat>(-1)}) {
        TextureParams request = texture;
        request.eFormat = format;
        interposer->ResetCounts();
        EXPECT_FALSE(manager->DumpTexture(context, request, 4, 4, 0, data));
        EXPECT_EQ(0u, interposer->Calls("glReadPixels"));
    }
    EXPECT_EQ(std::vector<uint32_t>(16, 0xCDCDCDCDu), buffer);
}

// Guards against half floats read on a context that cannot give them, with the record
// the caller's log needs.
TEST_F(RenderTargetsTest, HalfFloatWithoutTheExtensionIsRefusedAndLogged) {
    interposer->HideExtension("GL_ARB_half_float_vertex");
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_FALSE(context->bARB_half_float_vertex);
    TextureParams texture = Texture(context, 4, 4, PF_BGRA16);
    CaptureLog();

    std::vector<uint16_t> buffer(64, 0xCDCD);
    interposer->ResetCounts();
    EXPECT_FALSE(manager->DumpTexture(context, texture, 4, 4, 0, buffer.data()));
    EXPECT_EQ(0u, interposer->Calls("glReadPixels"));
    EXPECT_EQ(std::vector<uint16_t>(64, 0xCDCD), buffer);
    EXPECT_NE(std::string::npos,
              LogText().find("ARB_half_float_vertex is not supported, cannot dump data for PF_BGRA16"));
}

// Guards against planes read from the wrong channel, planes that are skipped or read
// when not asked for, and formats the planes do not serve.
TEST_F(RenderTargetsTest, PlanesTakeOneChannelEach) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    const int width = 6;
    const int height = 2;
    const int count = width * height;
    interposer->Record("glReadPixels");

    const struct {
        PixelFormat format;
        bool floatTexels;
        bool planes[4]; // red, green, blue, alpha given
        int stride;     // bytes; the planes' rows are read bottom row first
    } cases[] = {
        {PF_BGRA8, false, {true, true, true, true}, 0},
        {PF_BGRA8, false, {false, false, false, true}, 0},
        {PF_BGRA8, false, {true, false, true, false}, -8},
        {PF_BGRA32F, true, {true, true, true, true}, 32},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.format << " stride " << tc.stride);
        TextureParams texture = Texture(context, width, height, tc.format);
        FillTestImage(context, texture, tc.floatTexels);
        const int sample = tc.floatTexels ? 4 : 1;
        const int rowBytes = tc.stride != 0 ? std::abs(tc.stride) : width * sample;
        // Each plane: the caller's pointer in the middle of its own arena.
        std::vector<std::vector<unsigned char>> arenas(4, std::vector<unsigned char>(256, kUntouched));
        void* planes[4] = {};
        for (int p = 0; p < 4; ++p)
            if (tc.planes[p]) planes[p] = &arenas[size_t(p)][128];

        const size_t callsBefore = interposer->Recorded("glReadPixels").size();
        ASSERT_TRUE(manager->DumpTextureToPlanes(context, texture, width, height, tc.stride, planes[0],
                                                 planes[1], planes[2], planes[3]));
        const auto calls = interposer->Recorded("glReadPixels");
        const GLenum channels[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        size_t call = callsBefore;
        for (int p = 0; p < 4; ++p) {
            if (!tc.planes[p]) {
                EXPECT_EQ(std::vector<unsigned char>(256, kUntouched), arenas[size_t(p)]) << "plane " << p;
                continue;
            }
            ASSERT_LT(call, calls.size());
            EXPECT_EQ(channels[p], calls[call++][4].u);
            for (int i = 0; i < count; ++i) {
                const int x = i % width;
                const int y = i / width;
                const int row = tc.stride < 0 ? y - (height - 1) : y;
                // Bottom-up rows lie below the caller's pointer, still inside the arena.
                const unsigned char* at = &arenas[size_t(p)][size_t(128 + row * rowBytes + x * sample)];
                float value;
                if (tc.floatTexels) {
                    std::memcpy(&value, at, 4);
                    float rgba[4];
                    FloatTexel(x, y, rgba);
                    ASSERT_EQ(rgba[p], value) << "plane " << p << " pixel " << i;
                } else {
                    unsigned char rgba[4];
                    ByteTexel(x, y, rgba);
                    ASSERT_EQ(rgba[p], *at) << "plane " << p << " pixel " << i;
                }
            }
        }
        EXPECT_EQ(calls.size(), call);
        manager->FreeTexture(texture);
    }

    TextureParams alt = Texture(context, width, height, PF_BGRA8_ALT);
    std::vector<unsigned char> plane(64, kUntouched);
    EXPECT_FALSE(manager->DumpTextureToPlanes(context, alt, width, height, 0, plane.data(), nullptr, nullptr,
                                              nullptr));
    EXPECT_EQ(std::vector<unsigned char>(64, kUntouched), plane);
}

// Guards against a resolve that takes a new framebuffer from the pool when a read
// framebuffer of the right size is bound, and against a depth buffer that stays handed
// out after the resolve.
TEST_F(RenderTargetsTest, ResolveReusesAReadFramebufferOfTheTextureSize) {
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams target = Texture(context, 512, 512);
    TextureParams other = Texture(context, 512, 512);
    if (!HasSamples(4)) {
        ExpectSamplesRefused(context, target, 4);
        GANTRY_SKIP_WITHOUT_SAMPLES(4);
    }
    ASSERT_TRUE(manager->SetRenderTarget(context, &target, 4, true, false));
    GLFrameBufferObject* draw = context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, draw);
    GLRenderBufferImage* color = draw->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT);
    GLRenderBufferImage* depth = draw->GetAttachedRenderBuffer(GL_DEPTH_ATTACHMENT_EXT);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    gl.Viewport(0, 0, 512, 512);
    ClearColor(0, 0, 1, 1);

    std::vector<uint32_t> scratch(size_t(512) * 512);
    ASSERT_TRUE(manager->DumpTexture(context, other, 512, 512, 0, scratch.data()));
    GLFrameBufferObject* read = context->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT);
    ASSERT_NE(nullptr, read);
    ASSERT_NE(draw, read);
    const size_t framebuffers = manager->vFBOs.size();

    ASSERT_TRUE(manager->DumpMultisampledRT(context, &target));
    EXPECT_EQ(read, context->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT));
    EXPECT_EQ(framebuffers, manager->vFBOs.size());
    EXPECT_EQ(color, read->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(1, manager->RefOf(color));
    EXPECT_EQ(GLint(NameOf(target)), AttachedObjectName(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(GL_NONE, AttachedObjectType(GL_DRAW_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT));
    EXPECT_EQ(0, manager->RefOf(depth));
    EXPECT_EQ(std::vector<uint32_t>(size_t(512) * 512, 0xFF0000FFu), Read(context, target));
}
