// Every way a run of the sample host can go wrong gives one clear line on standard error
// and a non-zero exit status: never a crash, never a partial result.
#include "HostTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace {

struct ErrorCase {
    const char* name;
    // Arguments; "@" at the start of one is replaced by the test's folder.
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int status;
    const char* message; // part of the one line on standard error
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class HostErrorTest : public HostTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    void SetUp() override {
        WriteFile(folder / "text.png", "this is not an image\n");
        // A valid signature and the start of a header, then nothing.
        WriteFile(folder / "truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
        WriteFile(folder / "file", "");
    }
};

} // namespace

TEST_P(HostErrorTest, OneLineOnStandardErrorAndNonZeroStatus) {
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(!a.empty() && a[0] == '@' ? folder.Path() + a.substr(1) : a);
    if (std::find(args.begin(), args.end(), "--output") == args.end()) {
        args.push_back("--output");
        args.push_back(folder / "out");
    }
    const HostRun run = RunHost(args, c.environment);

    ASSERT_TRUE(run.exited) << "the host did not exit normally: " << run.err;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.rfind("gantry-render: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing was written.
    std::error_code ignored;
    EXPECT_TRUE(!std::filesystem::exists(folder / "out", ignored) ||
                std::filesystem::is_empty(folder / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostErrorTest,
    ::testing::Values(
        ErrorCase{
            "MissingInput", {"--input", "@/missing.png"}, {}, 1, "missing.png: No such file or directory"},
        ErrorCase{"NotAPng", {"--input", "@/text.png"}, {}, 1, "text.png: not a PNG file"},
        ErrorCase{"TruncatedPng", {"--input", "@/truncated.png"}, {}, 1, "damaged or unsupported PNG"},
        ErrorCase{"UnknownEffect",
                  {"--effects", "blur,sharpen"},
                  {},
                  2,
                  "unknown effect 'sharpen' (known: blur, grade, card)"},
        ErrorCase{"EmptyEffectList", {"--effects", "blur,"}, {}, 2, "--effects needs a comma-separated list"},
        ErrorCase{"UnknownFormat",
                  {"--format", "rgb565"},
                  {},
                  2,
                  "unknown format 'rgb565' (known: bgra8, bgra16, bgra32f)"},
        ErrorCase{"UnknownOption", {"--fast"}, {}, 2, "unknown option '--fast'"},
        ErrorCase{"BadSize", {"--size", "640by480"}, {}, 2, "--size needs WIDTHxHEIGHT"},
        ErrorCase{"BadFrames", {"--frames", "-3"}, {}, 2, "--frames needs a whole number"},
        ErrorCase{"PlanesOfHalfFloats",
                  {"--planes", "--format", "bgra16"},
                  {},
                  2,
                  "--planes reads bgra8 or bgra32f"},
        ErrorCase{"OutputFolderIsAFile",
                  {"--size", "16x16", "--output", "@/file"},
                  {},
                  1,
                  "cannot create the output folder"},
        ErrorCase{"LibraryMissing",
                  {"--size", "16x16", "--library", "@/nowhere/libGantry.so"},
                  {},
                  1,
                  "cannot load the library"},
        ErrorCase{"LibraryWithoutManager",
                  {"--size", "16x16", "--library", GANTRY_PLATFORM_PATH},
                  {},
                  1,
                  "it has no GetResourceManagerGL"},
        // No EGL vendor library can be found: no display, no pixel format, no context.
        ErrorCase{"NoGLContext",
                  {"--size", "16x16"},
                  {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json",
                   "__EGL_VENDOR_LIBRARY_DIRS=/nonexistent"},
                  1,
                  "cannot make a GL context"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// --help is not an error: the usage on standard output, status 0, every option named.
TEST_F(HostTest, HelpListsEveryOption) {
    const HostRun run = RunHost({"--help"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--effects", "--frames", "--input", "--output", "--size", "--format",
                               "--external", "--planes", "--library", "--help"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}
