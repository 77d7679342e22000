// What the sample effects must produce, computed on the CPU in double precision from the
// effects' own parameter schedules, independently of GL.
#pragma once

#include "BlurEffect.h"
#include "GradeEffect.h"
#include "RgbaImage.h"

#include <functional>
#include <vector>

// An image of doubles in 0 .. 1, R G B A, rows from the top.
struct UnitImage {
    int width = 0;
    int height = 0;
    std::vector<double> values;

    static UnitImage From(const RgbaImage& image);
    double& At(int x, int y, int c) { return values[Offset(x, y, c)]; }
    double At(int x, int y, int c) const { return values[Offset(x, y, c)]; }

private:
    // Callers keep x, y and c inside the image.
    size_t Offset(int x, int y, int c) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
               static_cast<size_t>(c);
    }
};

// Rounds every value as a texture of the host's format stores it (8-bit, half or float).
using Storage = std::function<double(double)>;
Storage StorageOf(PixelFormat format);

// Separable Gaussian, across then down, edges clamped; the intermediate is stored as
// `storage` says, as the effect's pooled intermediate texture does.
UnitImage BlurReference(const UnitImage& source, const BlurEffect::Params& params, const Storage& storage);

// Grade and vignette, sampled at pixel centres as the full-frame quad does.
UnitImage GradeReference(const UnitImage& source, const GradeEffect::Params& params);

// The largest difference of any sample of the two images; 2 when the sizes differ.
double MaxDifference(const UnitImage& a, const UnitImage& b);
