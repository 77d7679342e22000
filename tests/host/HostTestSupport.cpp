/*
 * Builds input images in memory and carries them through a run of the host: written as PNG into
 * the test's folder, rendered into its "out" subfolder, read back from there. RenderOk must come
 * before ReadOutput. Failures are recorded with EXPECT, so the test carries on and the helpers
 * still return a value.
 */
#include "HostTestSupport.h"

#include "PngFile.h"

RgbaImage DetailImage(int width, int height, int bitDepth) {
    RgbaImage image(width, height);
    uint32_t state = 12345;
    // An 8-bit value v widens to v * 257, so rounding down to that step survives an 8-bit file:
    // 60000 becomes 233 * 257 = 59881.
    const int step = bitDepth == 16 ? 1 : 257; // 8-bit images hold only exact 8-bit values
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t* p = image.Pixel(x, y);
            // Unsigned arithmetic wraps, and the fixed seed and pixel order repeat the same noise
            // in each run.
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 16);
            const bool square = (x / 8 + y / 8) % 2 == 0;
            // Runs from 0 to 65535 across the row; width and height must be at least 2, or these
            // divisions are by zero.
            const int ramp = 65535 * x / (width - 1);
            const int values[4] = {square ? 60000 : 5000, ramp, noise, 65535 - 40000 * y / (height - 1)};
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint16_t>(values[c] / step * step);
        }
    return image;
}

RgbaImage SolidImage(int width, int height, uint16_t r, uint16_t g, uint16_t b) {
    RgbaImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t* p = image.Pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 65535;
        }
    return image;
}

std::string HostTest::WriteInput(const std::string& name, const RgbaImage& image, int bitDepth) {
    const std::string path = folder / name;
    std::string error;
    EXPECT_TRUE(PngFile::Write(path, image, bitDepth, error)) << error;
    return path;
}

HostRun HostTest::RenderOk(std::vector<std::string> args) {
    args.push_back("--output");
    args.push_back(folder / "out");
    HostRun run = RunHost(args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

RgbaImage HostTest::ReadOutput(const std::string& base) {
    RgbaImage image;
    int depth = 0;
    std::string error;
    EXPECT_TRUE(PngFile::Read(folder / ("out/" + base + ".png"), image, depth, error))
        << base << ": " << error;
    return image;
}
