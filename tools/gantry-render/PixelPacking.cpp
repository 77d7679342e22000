/*
 * Converts between 16-bit RGBA samples and the texture layouts, one pixel and one channel at a
 * time. Pack and Unpack use the same channel table in opposite directions, so a buffer packed here
 * and unpacked again gets its channels back in place. Bytes are scaled with integers alone, while
 * the float formats pass through the range 0 to 1. No state is kept between calls.
 */
#include "PixelPacking.h"

#include "HalfFloat.h"

#include <cmath>
#include <cstring>

namespace {

// Image channel order is R, G, B, A; buffers hold B, G, R, A.
const size_t kBufferToImage[4] = {2, 1, 0, 3};

// Adding 32767, half the divisor, rounds to the nearest byte: 128 gives 65407 / 65535 = 0, 129
// gives 65662 / 65535 = 1. The largest sum, 16744192, fits in 32 bits.
uint8_t ToByte(uint16_t sample) {
    return static_cast<uint8_t>((sample * 255u + 32767u) / 65535u);
}

// Both ends are cut off before lrint, so infinities never reach the conversion to an integer.
uint16_t FromUnit(float value) {
    if (!(value > 0.0f)) return 0; // also NaN
    if (value >= 1.0f) return 65535;
    return static_cast<uint16_t>(std::lrint(value * 65535.0f));
}

} // namespace

namespace PixelPacking {

size_t BytesPerPixel(PixelFormat format) {
    switch (format) {
    case PF_BGRA8:
        return 4;
    case PF_BGRA16:
        return 8;
    case PF_BGRA32F:
        return 16;
    default:
        return 0;
    }
}

size_t BytesPerPlaneSample(PixelFormat format) {
    return format == PF_BGRA32F ? 4 : 1;
}

int PngBitDepth(PixelFormat format) {
    return format == PF_BGRA8 ? 8 : 16;
}

std::vector<uint8_t> Pack(const RgbaImage& image, PixelFormat format) {
    const size_t pixels = image.PixelCount();
    std::vector<uint8_t> out(pixels * BytesPerPixel(format));
    for (size_t p = 0; p < pixels; ++p) {
        const uint16_t* rgba = &image.samples[p * 4];
        for (size_t c = 0; c < 4; ++c) {
            // c counts in buffer order: c = 0 is blue and takes rgba[2].
            const uint16_t sample = rgba[kBufferToImage[c]];
            if (format == PF_BGRA8) {
                out[p * 4 + c] = ToByte(sample);
            } else if (format == PF_BGRA16) {
                const uint16_t half = FloatToHalf(sample / 65535.0f);
                std::memcpy(&out[p * 8 + c * 2], &half, 2);
            } else {
                const float value = sample / 65535.0f;
                std::memcpy(&out[p * 16 + c * 4], &value, 4);
            }
        }
    }
    return out;
}

RgbaImage Unpack(const uint8_t* pixels, int width, int height, PixelFormat format) {
    RgbaImage image(width, height);
    const size_t count = image.PixelCount();
    for (size_t p = 0; p < count; ++p) {
        uint16_t* rgba = &image.samples[p * 4];
        for (size_t c = 0; c < 4; ++c) {
            uint16_t& sample = rgba[kBufferToImage[c]];
            if (format == PF_BGRA8) {
                // 255 * 257 = 65535, so the full range is reached, and ToByte turns each result
                // back into the same byte.
                sample = static_cast<uint16_t>(pixels[p * 4 + c] * 257);
            } else if (format == PF_BGRA16) {
                uint16_t half;
                std::memcpy(&half, &pixels[p * 8 + c * 2], 2);
                sample = FromUnit(HalfToFloat(half));
            } else {
                float value;
                std::memcpy(&value, &pixels[p * 16 + c * 4], 4);
                sample = FromUnit(value);
            }
        }
    }
    return image;
}

std::vector<uint16_t> UnpackPlane(const uint8_t* plane, int width, int height, PixelFormat format) {
    const size_t count = RgbaImage::Extent(width) * RgbaImage::Extent(height);
    std::vector<uint16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        // The sample width must agree with BytesPerPlaneSample: four bytes for bgra32f, one for
        // the rest.
        if (format == PF_BGRA32F) {
            float value;
            std::memcpy(&value, plane + i * 4, 4);
            out[i] = FromUnit(value);
        } else {
            out[i] = static_cast<uint16_t>(plane[i] * 257);
        }
    }
    return out;
}

} // namespace PixelPacking
