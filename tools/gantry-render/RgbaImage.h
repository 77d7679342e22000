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
    RgbaImage(int w, int h) : width(w), height(h), samples(static_cast<size_t>(w) * h * 4, 0) {}

    uint16_t* Pixel(int x, int y) { return &samples[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint16_t* Pixel(int x, int y) const { return &samples[(static_cast<size_t>(y) * width + x) * 4]; }
};
