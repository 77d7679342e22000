// gantry-render running an author's fragment shader: the documented inputs and every
// value type --set gives reach the program, an encoded file renders like its plain text,
// and a shader that does not compile is reported with GL's log at its file and line.
#include "FrameTimes.h"
#include "HostTestSupport.h"
#include "PngFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string kData = GANTRY_HOST_TEST_DATA;

struct Expected {
    int column;
    double rgba[4]; // in units of full scale
};

double Unit(uint16_t sample) {
    return sample / 65535.0;
}

} // namespace

// Guards against a value set on the wrong uniform or element, matrices taken row by row,
// ints sent as floats, an index-less array name missing element 0, a sampler array
// element bound to the wrong image, and the documented inputs (uSource, uSize, uPhase)
// not arriving.
TEST_F(HostTest, UniformsOfEveryTypeAndASamplerArrayReachTheShader) {
    const std::string input = WriteInput("grey.png", SolidImage(16, 16, 30000, 30000, 30000), 16);
    const std::string red = WriteInput("red.png", SolidImage(4, 4, 65535, 0, 0), 8);
    const std::string blue = WriteInput("blue.png", SolidImage(8, 2, 0, 0, 65535), 8);
    std::vector<std::string> args = {"--shader",
                                     kData + "/uniforms.frag",
                                     "--input",
                                     input,
                                     "--format",
                                     "bgra32f",
                                     "--frames",
                                     "2",
                                     "--set",
                                     "uF=0.25",
                                     "--set",
                                     "uV2=0.5,0.75",
                                     "--set",
                                     "uV3=0.1, 0.2, 0.3",
                                     "--set",
                                     "uV4=0.4,0.5,0.6,0.7",
                                     "--set",
                                     "uI=10",
                                     "--set",
                                     "uI2=20,30",
                                     "--set",
                                     "uI3=40,50,60",
                                     "--set",
                                     "uI4=70,80,90,100",
                                     "--set",
                                     "uM2=0.1,0.2,0.3,0.4",
                                     "--set",
                                     "uM3=0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9",
                                     "--set",
                                     "uWeights=0.3",
                                     "--set",
                                     "uWeights[1]=0.6",
                                     "--set=uWeights[2]=0.9",
                                     "--set",
                                     "uLayers[0]=" + red,
                                     "--set",
                                     "uLayers[1]=" + blue};
    std::string m4;
    for (int i = 1; i <= 16; ++i)
        m4 += (i > 1 ? "," : "") + std::to_string(i / 20.0);
    args.push_back("--set");
    args.push_back("uM4=" + m4);
    RenderOk(args);

    const RgbaImage out = ReadOutput("uniforms-0001");
    ASSERT_EQ(out.width, 16);
    const double grey = 30000 / 65535.0;
    const Expected expected[] = {
        {0, {0.25, 0.5, 0.75, 1}},
        {1, {0.1, 0.2, 0.3, 1}},
        {2, {0.4, 0.5, 0.6, 0.7}},
        {3, {10 / 255.0, 20 / 255.0, 30 / 255.0, 1}},
        {4, {40 / 255.0, 50 / 255.0, 60 / 255.0, 1}},
        {5, {70 / 255.0, 80 / 255.0, 90 / 255.0, 100 / 255.0}},
        {6, {0.1, 0.2, 0.3, 0.4}},   // column by column
        {7, {0.2, 0.4, 0.9, 1}},     // m[0][1], m[1][0], m[2][2]
        {8, {0.2, 0.65, 0.5, 0.35}}, // m[0][3], m[3][0], m[2][1], m[1][2]
        {9, {0.3, 0.6, 0.9, 1}},
        {10, {1, 0, 0, 1}},
        {11, {0, 0, 1, 1}},
        {12, {16 / 255.0, 16 / 255.0, 0.5, 1}}, // size, phase of the last of 2 frames
        {13, {grey, grey, grey, 1}},
    };
    for (const Expected& e : expected)
        for (int y : {0, 15})
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(Unit(out.Pixel(e.column, y)[c]), e.rgba[c], 1e-3)
                    << "column " << e.column << " row " << y << " channel " << c;
}

// Guards against the encoded form being read as plain text or with the wrong lengths or
// check value: the encoder's .enc file gives the same pixels as the GLSL it came from.
TEST_F(HostTest, EncodedShaderFileRendersLikeItsPlainText) {
    std::filesystem::copy_file(std::string(GANTRY_SOURCE_DIR) + "/examples/shaders/ripple.frag",
                               folder / "ripple.frag");
    const HostRun encoded = RunProgram(GANTRY_ENCODER_PATH, {folder / "ripple.frag"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    const std::vector<std::string> common = {"--size", "32x16", "--frames", "3", "--set", "uAmplitude=0.03"};
    std::vector<std::string> plain = common, enc = common;
    plain.insert(plain.end(), {"--shader", folder / "ripple.frag"});
    enc.insert(enc.end(), {"--effects", "shader:" + (folder / "ripple.frag.enc")});
    RenderOk(plain);
    const RgbaImage fromPlain = ReadOutput("ripple-0002");
    std::filesystem::remove(folder / "out/ripple-0002.png");
    RenderOk(enc);
    const RgbaImage fromEncoded = ReadOutput("ripple-0002");
    ASSERT_EQ(fromPlain.samples.size(), fromEncoded.samples.size());
    EXPECT_TRUE(fromPlain.samples == fromEncoded.samples);
}

// Guards against a compile error reported as a bare failure: GL's log shows at the
// author's file name and line, the status is 1 and no output folder is left behind.
TEST_F(HostTest, CompileErrorShowsGLLogAtFileAndLine) {
    const HostRun run =
        RunHost({"--shader", kData + "/broken.frag", "--size", "16x16", "--output", folder / "out"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("broken.frag does not compile"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kData + "/broken.frag:7:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("undefinedGain"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

// Guards against a summary that claims "faster" when the pooled frames were slower.
TEST(FrameTimesTest, SummaryWordsFollowTheTimes) {
    EXPECT_EQ(SpeedComparison(100, 20), ", 5.0x faster than the first");
    EXPECT_EQ(SpeedComparison(20, 30), ", 1.5x slower than the first");
    EXPECT_EQ(SpeedComparison(20, 20.5), ", about as fast as the first");
    EXPECT_EQ(SpeedComparison(0, 20), "");
}
