// PNG files through libpng. Reading accepts every colour type and bit depth of PNG and
// gives RGBA (grey and palette images expanded, a missing alpha made opaque); writing
// makes 8- or 16-bit RGBA or grey files.
#pragma once

#include "RgbaImage.h"

#include <string>

namespace PngFile {

// On failure, error says why in a few words ("No such file or directory", "not a PNG
// file", libpng's own message for a damaged one). bitDepth gets the file's bits per
// channel (1, 2, 4, 8 or 16).
bool Read(const std::string& path, RgbaImage& image, int& bitDepth, std::string& error);

// bitDepth 8 or 16.
bool Write(const std::string& path, const RgbaImage& image, int bitDepth, std::string& error);

// One channel: width x height samples, rows from the top.
bool WriteGrey(const std::string& path, int width, int height, const uint16_t* samples, int bitDepth,
               std::string& error);

} // namespace PngFile
