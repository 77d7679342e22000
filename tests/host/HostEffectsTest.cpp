// The sample host run on small inputs, its results checked against CPU references.
#include "CardEffect.h"
#include "CpuReference.h"
#include "HostGLContext.h"
#include "HostTestSupport.h"
#include "MissingFeatures.h"
#include "PixelPacking.h"
#include "PngFile.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace {

struct FormatCase {
    const char* format;
    PixelFormat pixelFormat;
    int inputDepth;
    int frames;       // the last frame, at phase (frames - 1) / frames, is written
    double tolerance; // largest difference allowed, in units of full scale
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format;
}

std::string Frame(const std::string& chain, int frames) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", frames - 1);
    return chain + "-" + number;
}

// The image as the host uploads it: stored in the texture format, read as the GPU sees it.
UnitImage AsUploaded(const RgbaImage& image, PixelFormat format) {
    const std::vector<uint8_t> packed = PixelPacking::Pack(image, format);
    return UnitImage::From(PixelPacking::Unpack(packed.data(), image.width, image.height, format));
}

double Phase(int frames) {
    return static_cast<double>(frames - 1) / frames;
}

class BlurTest : public HostTest, public ::testing::WithParamInterface<FormatCase> {};
class GradeTest : public HostTest, public ::testing::WithParamInterface<FormatCase> {};

} // namespace

// Guards against wrong taps or weights, a pass in the wrong direction, unclamped edges,
// channels swapped on the way in or out, the radius not following the animation, and a
// lost intermediate (the second pass reading the source again).
TEST_P(BlurTest, MatchesCpuReference) {
    const FormatCase& c = GetParam();
    const RgbaImage source = DetailImage(48, 32, c.inputDepth);
    const std::string input = WriteInput("in.png", source, c.inputDepth);
    RenderOk(
        {"--input", input, "--effects", "blur", "--format", c.format, "--frames", std::to_string(c.frames)});

    const BlurEffect::Params params = BlurEffect::At(Phase(c.frames), 6);
    const UnitImage expected =
        BlurReference(AsUploaded(source, c.pixelFormat), params, StorageOf(c.pixelFormat));
    const UnitImage actual = UnitImage::From(ReadOutput(Frame("blur", c.frames)));
    EXPECT_LE(MaxDifference(actual, expected), c.tolerance) << "radius " << params.radius;
}

INSTANTIATE_TEST_SUITE_P(Formats, BlurTest,
                         ::testing::Values(FormatCase{"bgra8", PF_BGRA8, 8, 1, 1.01 / 255},
                                           FormatCase{"bgra16", PF_BGRA16, 16, 4, 2e-3},
                                           FormatCase{"bgra32f", PF_BGRA32F, 16, 8, 1e-4}),
                         [](const ::testing::TestParamInfo<FormatCase>& test) {
                             return std::string(test.param.format);
                         });

// Guards against a uniform not reaching the program (each one changes the result), a
// vignette centred or scaled wrongly, alpha not passing through, and the grade not
// following the animation.
TEST_P(GradeTest, MatchesCpuReference) {
    const FormatCase& c = GetParam();
    const RgbaImage source = DetailImage(64, 40, c.inputDepth);
    const std::string input = WriteInput("in.png", source, c.inputDepth);
    RenderOk(
        {"--input", input, "--effects", "grade", "--format", c.format, "--frames", std::to_string(c.frames)});

    const UnitImage expected =
        GradeReference(AsUploaded(source, c.pixelFormat), GradeEffect::At(Phase(c.frames)));
    const UnitImage actual = UnitImage::From(ReadOutput(Frame("grade", c.frames)));
    EXPECT_LE(MaxDifference(actual, expected), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, GradeTest,
                         ::testing::Values(FormatCase{"bgra8", PF_BGRA8, 8, 1, 1.01 / 255},
                                           FormatCase{"bgra32f", PF_BGRA32F, 16, 3, 1e-4}),
                         [](const ::testing::TestParamInfo<FormatCase>& test) {
                             return std::string(test.param.format);
                         });

namespace {

struct Point {
    double x, y;
};

double Cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counter-clockwise convex hull (monotone chain).
std::vector<Point> Hull(std::vector<Point> points) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// Distance from p to the polygon's outline, positive inside, negative outside.
double SignedDistance(const std::vector<Point>& polygon, const Point& p) {
    bool inside = true;
    double nearest = 1e30;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        if (Cross(a, b, p) < 0) inside = false;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t =
            std::max(0.0, std::min(1.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy)));
        nearest = std::min(nearest, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return inside ? nearest : -nearest;
}

// Pixel position (x right, y down from row 0) of a model-space point.
Point Project(const float m[16], double x, double y, double z, int width, int height) {
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    return {(clip[0] / clip[3] + 1.0) * width / 2.0, (clip[1] / clip[3] + 1.0) * height / 2.0};
}

std::vector<Point> Counterclockwise(std::vector<Point> polygon) {
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
        area += Cross({0, 0}, polygon[i], polygon[(i + 1) % polygon.size()]);
    if (area < 0) std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

} // namespace

// The card on a white image at the first frame. Guards against a wrong or transposed
// matrix and an upside-down card (the silhouette must be where the projection puts it),
// a depth test that lets the back face win (the front face must show the image), and a
// missing multisample resolve or a target without samples (the edge must be blended).
TEST_F(HostTest, CardSilhouetteFrontFaceAndAntialiasedEdge) {
    const int width = 240, height = 135;
    const std::string input = WriteInput("white.png", SolidImage(width, height, 65535, 65535, 65535), 8);
    RenderOk({"--input", input, "--effects", "card", "--frames", "1"});
    const RgbaImage out = ReadOutput(Frame("card", 1));
    ASSERT_EQ(out.width, width);
    ASSERT_EQ(out.height, height);

    float m[16];
    CardEffect::ModelViewProjection(0.0, static_cast<float>(width) / height, m);
    const double hx = CardEffect::kHalfHeight * width / height, hy = CardEffect::kHalfHeight,
                 hz = CardEffect::kHalfDepth;
    std::vector<Point> corners, front;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Project(m, i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz, width, height));
    const double frontCorners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    for (const auto& c : frontCorners)
        front.push_back(Project(m, c[0], c[1], hz, width, height));
    const std::vector<Point> silhouette = Hull(corners);
    front = Counterclockwise(front);
    // The card's top (y > 0) lands in the upper half of the image.
    ASSERT_LT(Project(m, 0, hy, hz, width, height).y, height / 2.0);

    int background[3];
    for (int c = 0; c < 3; ++c)
        background[c] = static_cast<int>(std::lround(CardEffect::kBackground[c] * 255));
    // The solid colours a pixel fully covered by one surface can have: the background,
    // the front face (white), the back face and the edges.
    const int pure[4][3] = {
        {background[0], background[1], background[2]}, {255, 255, 255}, {140, 140, 153}, {82, 84, 92}};
    int outsideWrong = 0, insideWrong = 0, frontWrong = 0, frontPixels = 0, band = 0, blended = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = out.Pixel(x, y);
            int v[3], fromBackground = 0;
            for (int c = 0; c < 3; ++c) {
                v[c] = p[c] / 257;
                fromBackground = std::max(fromBackground, std::abs(v[c] - background[c]));
            }
            const Point centre{x + 0.5, y + 0.5};
            const double d = SignedDistance(silhouette, centre);
            if (d < -1.0 && fromBackground > 1) ++outsideWrong;
            if (d > 1.0 && fromBackground < 30) ++insideWrong;
            if (SignedDistance(front, centre) > 2.0) {
                ++frontPixels;
                if (v[0] < 250 || v[1] < 250 || v[2] < 250) ++frontWrong;
            }
            if (std::fabs(d) < 0.3) {
                ++band;
                bool isPure = false;
                for (const auto& colour : pure)
                    isPure = isPure || (std::abs(v[0] - colour[0]) <= 3 && std::abs(v[1] - colour[1]) <= 3 &&
                                        std::abs(v[2] - colour[2]) <= 3);
                if (!isPure) ++blended;
            }
        }
    EXPECT_EQ(outsideWrong, 0);
    EXPECT_EQ(insideWrong, 0);
    EXPECT_GT(frontPixels, 1000);
    EXPECT_EQ(frontWrong, 0);
    ASSERT_GT(band, 50);
    // A driver without 4-sample render buffers: the effect draws single-sampled, so
    // the edge shows no blending.
    HostGLContext driver;
    std::string error;
    ASSERT_TRUE(driver.Create(error)) << error;
    const int samples = CardEffect::kSamples; // a copy: the class constant has no definition to bind to
    if (!HasSamples(samples)) {
        EXPECT_LT(blended, band / 10) << blended << " of " << band << " edge pixels blended";
        GANTRY_SKIP_WITHOUT_SAMPLES(samples);
    }
    EXPECT_GT(blended, band / 2) << blended << " of " << band << " edge pixels blended";
}

// Guards against the external-context protocol (the host's own context, its state saved
// and restored) rendering differently from a shared context: same chain, same pixels.
TEST_F(HostTest, ExternalContextGivesTheSamePixelsAsSharedContext) {
    const std::string input = WriteInput("in.png", DetailImage(96, 64, 8), 8);
    const std::vector<std::string> common = {"--input", input, "--frames", "3"};
    std::vector<std::string> shared = common, external = common;
    shared.insert(shared.end(), {"--output", folder / "shared"});
    external.insert(external.end(), {"--external", "--output", folder / "external"});
    for (const auto& args : {shared, external}) {
        const HostRun run = RunHost(args);
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    }
    RgbaImage a, b;
    int depth = 0;
    std::string error;
    const std::string name = Frame("blur-grade-card", 3) + ".png";
    ASSERT_TRUE(PngFile::Read(folder / ("shared/" + name), a, depth, error)) << error;
    ASSERT_TRUE(PngFile::Read(folder / ("external/" + name), b, depth, error)) << error;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_TRUE(a.samples == b.samples);
}

// Guards against planes read in the wrong order or from the wrong channel, and against a
// stride or sample size mix-up in DumpTextureToPlanes: each plane must equal that channel
// of the interleaved read-back.
TEST_F(HostTest, PlanesEqualTheChannelsOfTheInterleavedFrame) {
    const char* const channels[4] = {"red", "green", "blue", "alpha"};
    for (const char* format : {"bgra8", "bgra32f"}) {
        SCOPED_TRACE(format);
        const std::string input = WriteInput("in.png", DetailImage(40, 24, 16), 16);
        RenderOk({"--input", input, "--effects", "grade", "--frames", "1", "--format", format});
        RenderOk({"--input", input, "--effects", "grade", "--frames", "1", "--format", format, "--planes"});
        const RgbaImage whole = ReadOutput("grade-0000");
        for (int c = 0; c < 4; ++c) {
            const RgbaImage plane = ReadOutput(std::string("grade-0000-") + channels[c]);
            ASSERT_EQ(plane.width, whole.width);
            ASSERT_EQ(plane.height, whole.height);
            int differing = 0;
            for (int y = 0; y < whole.height; ++y)
                for (int x = 0; x < whole.width; ++x)
                    differing += plane.Pixel(x, y)[0] != whole.Pixel(x, y)[c];
            EXPECT_EQ(differing, 0) << channels[c];
        }
    }
}

// Guards against the default run (the test pattern, the whole default chain) failing or
// reporting wrongly: a pooled frame after a cold one, the timing summary and the file
// of the last frame at the pattern's size.
TEST_F(HostTest, TestPatternRunReportsColdAndPooledFramesAndTheFileWritten) {
    const HostRun run = RenderOk({"--size", "64x36", "--frames", "3"});
    const std::string path = folder / ("out/" + Frame("blur-grade-card", 3) + ".png");
    EXPECT_NE(run.out.find("first frame (cold)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("later frames (pooled)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote " + path), std::string::npos) << run.out;
    const RgbaImage image = ReadOutput(Frame("blur-grade-card", 3));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 36);
}
