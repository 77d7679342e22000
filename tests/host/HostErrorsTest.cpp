// Every way a run of the sample host can go wrong gives one clear line on standard error
// and a non-zero exit status: never a crash, never a partial result.
#include "HostTestSupport.h"
#include "PngFile.h"

#include <filesystem>
#include <fstream>
#include <cctype>
#include <functional>
#include <ostream>
#include <sstream>

namespace {

// One run of the host that must fail. The status is 2 where the arguments alone show the mistake,
// and 1 where a file, the shader, a library or the system has to be consulted first.
struct ErrorCase {
    const char* name;
    // Arguments; "@" at the start of one is replaced by the test's folder.
    std::vector<std::string> args;
    // NAME=VALUE entries handed to the run; empty for cases that need no special environment.
    std::vector<std::string> environment;
    int status;
    const char* message; // part of the one line on standard error
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes a std::string, so bytes after an embedded zero are written too, which the truncated PNG
// needs. The temporary stream closes at the end of the statement, so the file is complete before
// the host reads it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class HostErrorTest : public HostTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Makes the input files for all cases before each one, so a new row can use any of them
    // through "@/".
    void SetUp() override {
        WriteFile(folder / "text.png", "this is not an image\n");
        // A valid signature and the start of a header, then nothing.
        WriteFile(folder / "truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
        // A plain file standing where the OutputFolderIsAFile case asks for a folder.
        WriteFile(folder / "file", "");
        // A valid PNG one pixel wider than the host reads.
        std::string error;
        PngFile::Write(folder / "wide.png", RgbaImage(8193, 1), 8, error);
        // Each uniform serves a case: uTint takes wrong counts and values, uFlag has a type --set
        // refuses, and uMask is a sampler left without an image. The shader must really use all
        // four, since a GL compiler may drop an unused uniform and the UnknownUniform case expects
        // the full list.
        WriteFile(folder / "tint.frag",
                  "#version 120\nuniform sampler2D uSource;\nuniform vec3 uTint;\n"
                  "uniform bool uFlag;\nuniform sampler2D uMask;\nvarying vec2 vTexCoord;\n"
                  "void main() { gl_FragColor = uFlag ? texture2D(uMask, vTexCoord) :"
                  " texture2D(uSource, vTexCoord) * vec4(uTint, 1.0); }\n");
        // These 23 bytes are not even a multiple of four, so the length alone rules the file out.
        WriteFile(folder / "tint.frag.enc", "not four times a square");
    }
};

} // namespace

TEST_P(HostErrorTest, OneLineOnStandardErrorAndNonZeroStatus) {
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    // Only a leading "@" is replaced, so "@/out" becomes the folder's path plus "/out", and "@"
    // alone would be the folder itself. The test for an empty argument comes first because a[0] is
    // then no character of it.
    for (const std::string& a : c.args)
        args.push_back(!a.empty() && a[0] == '@' ? folder.Path() + a.substr(1) : a);
    // Supplies an output folder inside the test's own unless the case names one. The MissingValue
    // case names it for a reason: its "--frames" must stay last, or the appended "--output" would
    // be taken as its value. Only the separate word is recognised here, not "--output=...".
    if (std::find(args.begin(), args.end(), "--output") == args.end()) {
        args.push_back("--output");
        args.push_back(folder / "out");
    }
    const HostRun run = RunHost(args, c.environment);

    // A run ended by a signal has no exit status to compare, so the test stops here.
    ASSERT_TRUE(run.exited) << "the host did not exit normally: " << run.err;
    EXPECT_EQ(run.status, c.status);
    // rfind from position 0 can match only at the very start, so this checks for a prefix.
    EXPECT_EQ(run.err.rfind("gantry-render: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One line break in all, so neither a second message nor a library's warning may join the
    // error.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing was written, and no folder made for it is left behind.
    std::error_code ignored;
    // The error_code overload reports trouble without throwing. The LibraryMissing case asks for
    // out/made/deeper, so there the check also covers the parent folders made on the way.
    EXPECT_FALSE(std::filesystem::exists(folder / "out", ignored));
}

// The function at the end turns each case's name into the test's suffix, so names must be unique
// and use only letters, digits and underscores. Cases that start from the test pattern and get
// past the command line ask for 16x16, the smallest size the help text gives.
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
                  "unknown effect 'sharpen' (known: blur, grade, card, shader:FILE)"},
        ErrorCase{"EmptyEffectList", {"--effects", "blur,"}, {}, 2, "--effects needs a comma-separated list"},
        ErrorCase{"UnknownFormat",
                  {"--format", "rgb565"},
                  {},
                  2,
                  "unknown format 'rgb565' (known: bgra8, bgra16, bgra32f)"},
        ErrorCase{"UnknownOption", {"--fast"}, {}, 2, "unknown option '--fast'"},
        ErrorCase{"MissingValue", {"--output", "@/out", "--frames"}, {}, 2, "--frames needs a value"},
        ErrorCase{"ValueForAFlag", {"--planes=yes"}, {}, 2, "--planes takes no value"},
        ErrorCase{"StrayArgument", {"input.png"}, {}, 2, "unexpected argument 'input.png'"},
        ErrorCase{"FramesWithTrailingText", {"--frames", "12x"}, {}, 2, "--frames needs a whole number"},
        ErrorCase{"PngAboveTheSizeLimit",
                  {"--input", "@/wide.png"},
                  {},
                  1,
                  "too large: 8193x1, the limit is 8192x8192"},
        ErrorCase{"OutputNotWritable",
                  {"--size", "16x16", "--output", "/proc"},
                  {},
                  1,
                  "the output folder /proc is not writable"},
        // An author's shader: each wrong --set named with the uniform and what it wants.
        ErrorCase{
            "ShaderMissing", {"--shader", "@/none.frag"}, {}, 1, "none.frag: No such file or directory"},
        ErrorCase{"ShaderWithoutFile", {"--effects", "blur,shader:"}, {}, 2, "'shader:' needs a file name"},
        ErrorCase{"EncodedFileOfTheWrongLength",
                  {"--shader", "@/tint.frag.enc"},
                  {},
                  1,
                  "not in the form gantry-encode-shader writes"},
        ErrorCase{"SetWithoutShader", {"--set", "uTint=1,1,1"}, {}, 2, "the chain has none"},
        ErrorCase{"SetWithoutEquals",
                  {"--shader", "@/tint.frag", "--set", "uTint"},
                  {},
                  2,
                  "--set needs NAME=VALUE"},
        ErrorCase{"UnknownUniform",
                  {"--size", "16x16", "--shader", "@/tint.frag", "--set", "uTone=1"},
                  {},
                  1,
                  "has no uniform 'uTone' (its uniforms: uSource uTint uFlag uMask)"},
        ErrorCase{"TooFewValues",
                  {"--size", "16x16", "--shader", "@/tint.frag", "--set", "uTint=1,0.5"},
                  {},
                  1,
                  "uniform 'uTint' is a vec3: give 3 values separated by commas, not '1,0.5'"},
        ErrorCase{"NotANumber",
                  {"--size", "16x16", "--shader", "@/tint.frag", "--set", "uTint=1,0.5,half"},
                  {},
                  1,
                  "'half' is not a number"},
        ErrorCase{"TypeThatCannotBeSet",
                  {"--size", "16x16", "--shader", "@/tint.frag", "--set", "uFlag=1"},
                  {},
                  1,
                  "uniform 'uFlag' is of type 0x8b56, which --set cannot set"},
        ErrorCase{"SamplerWithoutImage",
                  {"--size", "16x16", "--shader", "@/tint.frag", "--set", "uTint=1,1,1"},
                  {},
                  1,
                  "the sampler 'uMask' has no image; give one with --set uMask=FILE.png"},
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
                  {"--size", "16x16", "--library", "@/nowhere/libGantry.so", "--output", "@/out/made/deeper"},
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
    [](const ::testing::TestParamInfo<ErrorCase>& test) { return std::string(test.param.name); });

// --help is not an error: the usage on standard output, status 0, every option named.
TEST_F(HostTest, HelpListsEveryOption) {
    const HostRun run = RunHost({"--help"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    // EXPECT rather than ASSERT, so one run reports all the names that are absent. A new option
    // has to be added to this list by hand.
    for (const char* option : {"--effects", "--shader", "--set", "--frames", "--input", "--output", "--size",
                               "--format", "--external", "--planes", "--library", "--help", "--version"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    // Limits, the shader's inputs, output names, the default folder and exit statuses.
    for (const char* part :
         {"1 to 100000", "up to 8192", "16 to 8192", "uniform sampler2D uSource", "uniform vec2 uSize",
          "uniform float uPhase", "vTexCoord", ".enc", "blur-grade-card-0059.png",
          "relative to the working folder", "Exit status", "--option=value"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
    const HostRun version = RunHost({"--version"});
    EXPECT_EQ(version.status, 0);
    // Checks only the program's name and the blank after it, so a new version number does not
    // break the test.
    EXPECT_EQ(version.out.rfind("gantry-render ", 0), 0u) << version.out;
}

// Guards against --opt=value being refused and blanks around list items being taken as
// part of a name.
TEST_F(HostTest, EqualsFormsAndBlanksAroundListItems) {
    // The blanks sit before, between and after the names, and all three options use the equals
    // form.
    RenderOk({"--effects= blur , grade ", "--size=16x16", "--frames=2"});
    // The file name is the proof: its chain part is "blur-grade" without blanks, and two frames
    // make 1 the number of the last one.
    EXPECT_TRUE(std::filesystem::exists(folder / "out/blur-grade-0001.png"));
}

// Guards against a man page that falls behind the program: every option --help names
// is documented in the tool's man page.
TEST(ManPagesTest, DocumentEveryOptionOfHelp) {
    // Pairs each program with its page, so a further tool needs only another row.
    const struct {
        const char* program;
        const char* page;
    } tools[] = {{GANTRY_RENDER_PATH, "gantry-render.1"}, {GANTRY_ENCODER_PATH, "gantry-encode-shader.1"}};
    for (const auto& tool : tools) {
        const HostRun help = RunProgram(tool.program, {"--help"});
        // Without a good help text there would be no words to look up, so the test ends here.
        ASSERT_EQ(help.status, 0) << tool.program;
        std::ifstream in(std::string(GANTRY_SOURCE_DIR) + "/docs/man/" + tool.page);
        std::stringstream roff;
        roff << in.rdbuf();
        std::string page = roff.str();
        // Man page source writes a literal hyphen as "\-", so "\-\-size" has to become "--size"
        // before the search below can find it. The search resumes at the replaced character, which
        // is now a plain hyphen and cannot match again.
        for (size_t at = 0; (at = page.find("\\-", at)) != std::string::npos;)
            page.replace(at, 2, "-");
        // A page that could not be opened reads as empty, so this names the page instead of
        // reporting every option as undocumented.
        ASSERT_FALSE(page.empty()) << tool.page;
        std::istringstream words(help.out);
        std::string word;
        int options = 0;
        while (words >> word) {
            // Keeps words that start with two hyphens and a letter, which skips a bare "--" or a
            // ruled line. The size is tested before word[2] is read, and the cast is needed
            // because isalpha is undefined for negative char values.
            if (word.rfind("--", 0) != 0 || word.size() < 3 || !std::isalpha(static_cast<unsigned char>(word[2])))
                continue;
            // Cuts off whatever follows the name, so "--size=64x36," becomes "--size". The search
            // starts after the leading hyphens; when nothing follows the name it returns npos and
            // the whole word is kept.
            word = word.substr(0, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2));
            ++options;
            EXPECT_NE(page.find(word), std::string::npos) << tool.page << " does not document " << word;
        }
        // Were the help text laid out so that no word matched, the loop would check nothing and
        // still pass. The count includes repeats, so it is a floor and not the number of options.
        EXPECT_GT(options, 5) << tool.program;
    }
}
