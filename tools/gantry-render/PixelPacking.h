// Conversions between images in memory and the pixel buffers that textures are uploaded
// from and read back into: B, G, R, A order, rows from the top, tightly packed, as bytes
// (bgra8), half floats (bgra16) or floats (bgra32f). Values from textures are clamped to
// 0 .. 1 on the way back.
#pragma once

#include "RgbaImage.h"

#include <Gantry/Records.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PixelPacking {

// Bytes of one pixel in the buffers (4, 8 or 16); 0 for a format the host does not use.
size_t BytesPerPixel(PixelFormat format);
// Bytes of one sample in a plane read back by DumpTextureToPlanes (1 or 4).
size_t BytesPerPlaneSample(PixelFormat format);
// Bits per channel of the PNG written for a format: 8, or 16 for the float formats.
int PngBitDepth(PixelFormat format);

std::vector<uint8_t> Pack(const RgbaImage& image, PixelFormat format);
RgbaImage Unpack(const uint8_t* pixels, int width, int height, PixelFormat format);
// One plane (bytes for bgra8, floats for bgra32f) as 16-bit samples.
std::vector<uint16_t> UnpackPlane(const uint8_t* plane, int width, int height, PixelFormat format);

} // namespace PixelPacking
