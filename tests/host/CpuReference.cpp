/*
 * Recomputes the blur and grade effects pixel by pixel in doubles, giving the tests an expected
 * image to hold against the rendered one. An image enters as 16-bit samples scaled to 0 .. 1,
 * passes through one of the reference functions, and is compared by its largest single difference.
 * The blur also takes a storage function, which imitates the precision lost when the first pass is
 * kept in a texture.
 */
#include "CpuReference.h"

#include "HalfFloat.h"

#include <algorithm>
#include <cmath>

UnitImage UnitImage::From(const RgbaImage& image) {
    UnitImage out;
    out.width = image.width;
    out.height = image.height;
    out.values.resize(image.samples.size());
    for (size_t i = 0; i < image.samples.size(); ++i)
        out.values[i] = image.samples[i] / 65535.0;
    return out;
}

Storage StorageOf(PixelFormat format) {
    switch (format) {
    // Clamps, then rounds to the nearest of 256 levels: 0.5 becomes 127.5, rounds to 128 and
    // returns as 0.50196.
    case PF_BGRA8:
        return [](double v) { return std::round(std::min(1.0, std::max(0.0, v)) * 255.0) / 255.0; };
    // Only precision is lost here: unlike the 8-bit case, nothing is clamped to 0 .. 1.
    case PF_BGRA16:
        return [](double v) { return static_cast<double>(HalfToFloat(FloatToHalf(static_cast<float>(v)))); };
    default:
        return [](double v) { return static_cast<double>(static_cast<float>(v)); };
    }
}

namespace {

// One pass along (dx, dy) with clamped edges.
UnitImage BlurPass(const UnitImage& source, const BlurEffect::Params& params, int dx, int dy) {
    // Dividing by the total keeps flat areas unchanged. For radius 1 and sigma 1 the weights are
    // 0.607, 1 and 0.607, total 2.213, so the centre counts 0.452. Sigma must not be zero, or the
    // centre weight is 0 / 0.
    std::vector<double> weights;
    double total = 0.0;
    for (int i = -params.radius; i <= params.radius; ++i) {
        weights.push_back(std::exp(-double(i) * i / (2.0 * params.sigma * params.sigma)));
        total += weights.back();
    }
    // Results go to a copy, so later pixels still read unblurred neighbours.
    UnitImage out = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int i = -params.radius; i <= params.radius; ++i) {
                    const int sx = std::min(source.width - 1, std::max(0, x + i * dx));
                    const int sy = std::min(source.height - 1, std::max(0, y + i * dy));
                    sum += weights[static_cast<size_t>(i + params.radius)] * source.At(sx, sy, c);
                }
                out.At(x, y, c) = sum / total;
            }
    return out;
}

double SmoothStep(double edge0, double edge1, double x) {
    const double t = std::min(1.0, std::max(0.0, (x - edge0) / (edge1 - edge0)));
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

UnitImage BlurReference(const UnitImage& source, const BlurEffect::Params& params, const Storage& storage) {
    UnitImage across = BlurPass(source, params, 1, 0);
    for (double& v : across.values)
        v = storage(v);
    return BlurPass(across, params, 0, 1);
}

UnitImage GradeReference(const UnitImage& source, const GradeEffect::Params& p) {
    // The copy also carries alpha through, as only channels 0 to 2 are written below.
    UnitImage out = source;
    const double aspect = static_cast<double>(source.width) / source.height;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            double graded[3];
            for (int c = 0; c < 3; ++c) {
                const double v = source.At(x, y, c);
                // Lift raises dark values most: 0.2 with lift 0.1 and gain 1 gives 0.28, while 1
                // stays 1. The clamp must precede pow, which gives NaN for a negative base and a
                // fractional exponent.
                const double lifted = std::min(1.0, std::max(0.0, p.gain[c] * (v + p.lift[c] * (1.0 - v))));
                graded[c] = std::pow(lifted, 1.0 / p.gamma[c]);
            }
            // Needs all three graded channels, hence the second loop. The weights add up to 1, so
            // saturation leaves greys alone.
            const double luma = 0.2126 * graded[0] + 0.7152 * graded[1] + 0.0722 * graded[2];
            const double u = (x + 0.5) / source.width - p.center[0];
            const double v = (y + 0.5) / source.height - p.center[1];
            // Scaling u by the aspect measures both axes in image heights, which keeps the
            // vignette round.
            const double distance = std::sqrt(u * aspect * u * aspect + v * v);
            const double shade = 1.0 - p.amount * SmoothStep(p.inner, p.outer, distance);
            for (int c = 0; c < 3; ++c) {
                const double saturated = luma + (graded[c] - luma) * p.saturation;
                // Clamped only after shading: 1.2 at shade 0.5 gives 0.6, not 0.5.
                out.At(x, y, c) = std::min(1.0, std::max(0.0, saturated * shade));
            }
        }
    return out;
}

double MaxDifference(const UnitImage& a, const UnitImage& b) {
    // Images within 0 .. 1 differ by at most 1, so 2 fails any sensible tolerance.
    if (a.width != b.width || a.height != b.height) return 2.0;
    double worst = 0.0;
    for (size_t i = 0; i < a.values.size(); ++i)
        worst = std::max(worst, std::fabs(a.values[i] - b.values[i]));
    return worst;
}
