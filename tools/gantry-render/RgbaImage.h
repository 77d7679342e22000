// An image in memory: red, green, blue, alpha samples of 16 bits (0 .. 65535), rows
// from the top, no padding. 8-bit sources are widened by 257, so they come back exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> samples;

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), samples(Extent(w) * Extent(h) * 4, 0) {}

    // Callers keep 0 <= x < width and 0 <= y < height.
    uint16_t* Pixel(int x, int y) { return &samples[Offset(x, y)]; }
    const uint16_t* Pixel(int x, int y) const { return &samples[Offset(x, y)]; }

    // A side as a count: a negative side holds no pixels (rather than wrapping to a size
    // no allocation can meet).
    static size_t Extent(int side) { return side > 0 ? static_cast<size_t>(side) : 0; }
    size_t PixelCount() const { return Extent(width) * Extent(height); }

private:
    size_t Offset(int x, int y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};
