/*
 * Paints a synthetic frame that serves as input when no image is given. Make splits the height
 * into five bands, and each painter fills its own rows across the full width. Colours are computed
 * as doubles from 0 to 1 and pass through Put, which converts them to opaque 16-bit samples. The
 * text is drawn over its band by BitmapFont, and the border goes on last.
 */
#include "TestPattern.h"

#include "BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const double kPi = 3.141592653589793;

uint16_t Sample(double value) {
    return static_cast<uint16_t>(std::lrint(std::min(1.0, std::max(0.0, value)) * 65535.0));
}

void Put(RgbaImage& image, int x, int y, double r, double g, double b) {
    uint16_t* pixel = image.Pixel(x, y);
    pixel[0] = Sample(r);
    pixel[1] = Sample(g);
    pixel[2] = Sample(b);
    pixel[3] = 65535;
}

// The end column x1 and end row y1 are excluded, so neighbouring areas can share an edge value
// without overlapping.
void Fill(RgbaImage& image, int x0, int y0, int x1, int y1, double r, double g, double b) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            Put(image, x, y, r, g, b);
}

// Fully saturated colour of hue h in [0, 1).
void Hue(double h, double& r, double& g, double& b) {
    // The offsets shift one trapezoid curve for each channel. For h = 0 the values of t are 5, 3
    // and 1, which give 1, 0 and 0: pure red. For h = 1/3 they are 1, 5 and 3, which is green.
    const double k[3] = {5.0, 3.0, 1.0};
    double* out[3] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i) {
        const double t = std::fmod(k[i] + h * 6.0, 6.0);
        *out[i] = 1.0 - std::max(0.0, std::min(std::min(t, 4.0 - t), 1.0));
    }
}

void Bars(RgbaImage& image, int y0, int y1) {
    static const double kBars[8][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                       {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75},    {0, 0, 0}};
    // Multiplying before dividing spreads the remainder and leaves no gap: at width 10 the edges
    // are 0, 1, 2, 3, 5, 6, 7, 8, 10.
    for (int i = 0; i < 8; ++i)
        Fill(image, image.width * i / 8, y0, image.width * (i + 1) / 8, y1, kBars[i][0], kBars[i][1],
             kBars[i][2]);
}

// A smooth grey ramp above a ramp of 16 steps.
void GreyRamps(RgbaImage& image, int y0, int y1) {
    const int middle = (y0 + y1) / 2;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double t = static_cast<double>(x) / (image.width - 1);
            // The factor just under 16 keeps t = 1 in the last step: floor(15.999) is 15, giving
            // 1.0, where a factor of 16 would give 16/15. At t = 0.5 the step is 7, a grey of
            // 7/15.
            const double v = y < middle ? t : std::floor(t * 15.999) / 15.0;
            Put(image, x, y, v, v, v);
        }
}

// Every hue across, darkening downward.
void HueSweep(RgbaImage& image, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        // Falls from 1.0 in the first row to 0.4 in the last. The max avoids a division by zero in
        // a band one row high.
        const double value = 1.0 - 0.6 * (y - y0) / std::max(1, y1 - y0 - 1);
        for (int x = 0; x < image.width; ++x) {
            double r, g, b;
            Hue(static_cast<double>(x) / image.width, r, g, b);
            Put(image, x, y, r * value, g * value, b * value);
        }
    }
}

// Six fields of detail at the pixel limit: vertical lines 1 and 2 pixels wide,
// horizontal lines, a one-pixel checkerboard, a zone plate and diagonal lines.
void FineDetail(RgbaImage& image, int y0, int y1) {
    const int fields = 6;
    const int height = y1 - y0;
    for (int f = 0; f < fields; ++f) {
        // The stripes below use image coordinates rather than field coordinates, so their phase
        // does not restart at a field's edge.
        const int x0 = image.width * f / fields, x1 = image.width * (f + 1) / fields;
        const double cx = (x0 + x1) / 2.0, cy = y0 + height / 2.0;
        const double radius = std::max(1.0, std::min(x1 - x0, height) / 2.0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                double v = 0.0;
                switch (f) {
                case 0:
                    v = (x % 2) ? 1.0 : 0.0;
                    break;
                case 1:
                    v = ((x / 2) % 2) ? 1.0 : 0.0;
                    break;
                case 2:
                    v = (y % 2) ? 1.0 : 0.0;
                    break;
                case 3:
                    v = ((x + y) % 2) ? 1.0 : 0.0;
                    break;
                case 4: {
                    // Frequency grows with the distance from the centre, reaching the
                    // pixel limit at the circle's edge; grey beyond it.
                    const double dx = x - cx, dy = y - cy;
                    const double r2 = dx * dx + dy * dy;
                    // The phase pi * r2 / (2 * radius) grows by pi * r / radius per pixel. At r =
                    // radius that is pi, half a cycle per pixel, the finest pattern pixels can
                    // hold.
                    v = r2 < radius * radius ? 0.5 + 0.5 * std::cos(kPi * r2 / (2.0 * radius)) : 0.5;
                    break;
                }
                default:
                    v = (((x + y) / 3) % 2) ? 0.9 : 0.1;
                    break;
                }
                Put(image, x, y, v, v, v);
            }
    }
}

void Text(RgbaImage& image, int y0, int y1) {
    Fill(image, 0, y0, image.width, y1, 0.12, 0.12, 0.14);
    const int height = y1 - y0;
    // Scales follow the band's height: for a 1080-row image the band has 195 rows, so big is 6 and
    // small is 2. The lower bound of 1 keeps the glyphs from vanishing in small images.
    const int big = std::max(1, height / 28);
    const int small = std::max(1, big / 3);
    const uint16_t white[4] = {65535, 65535, 65535, 65535};
    const uint16_t amber[4] = {65535, 49151, 8191, 65535};
    const int margin = std::max(2, image.width / 64);

    const std::string title = "GANTRY TEST PATTERN";
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    int y = y0 + std::max(1, height / 8);
    BitmapFont::Draw(image, margin, y, big, title, white);
    BitmapFont::Draw(image, image.width - margin - BitmapFont::Width(size, big), y, big, size, amber);

    y += BitmapFont::kGlyphHeight * big + std::max(2, height / 10);
    const std::string lines[] = {"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG. 0123456789",
                                 "BARS 75% - RAMPS 0-100% - LINES 1/2 PX - ZONE PLATE - HUE SWEEP"};
    for (const std::string& line : lines) {
        // A line that would run past the band is left out whole, along with those after it.
        if (y + BitmapFont::kGlyphHeight * small > y1) break;
        BitmapFont::Draw(image, margin, y, small, line, white);
        y += (BitmapFont::kGlyphHeight + 3) * small;
    }
}

void Border(RgbaImage& image) {
    for (int x = 0; x < image.width; ++x) {
        Put(image, x, 0, 1, 1, 1);
        Put(image, x, image.height - 1, 1, 1, 1);
    }
    for (int y = 0; y < image.height; ++y) {
        Put(image, 0, y, 1, 1, 1);
        Put(image, image.width - 1, y, 1, 1, 1);
    }
}

} // namespace

namespace TestPattern {

RgbaImage Make(int width, int height) {
    RgbaImage image(width, height);
    // Integer edges at 1080 rows are 0, 486, 594, 702, 885 and 1080. Each band starts where the
    // previous one ends, so every row is painted.
    const int rows[6] = {0,     height * 45 / 100, height * 55 / 100, height * 65 / 100, height * 82 / 100,
                         height};
    Bars(image, rows[0], rows[1]);
    GreyRamps(image, rows[1], rows[2]);
    HueSweep(image, rows[2], rows[3]);
    FineDetail(image, rows[3], rows[4]);
    Text(image, rows[4], rows[5]);
    // Has to come last, because the bands reach the edges and would paint over it.
    Border(image);
    return image;
}

} // namespace TestPattern
