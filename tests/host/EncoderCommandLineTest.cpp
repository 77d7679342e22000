// gantry-encode-shader as a user runs it: every wrong command line or file gives one line
// naming the problem and the documented exit status, and a header is only ever written
// under a name that compiles.
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

struct EncoderCase {
    const char* name;
    std::vector<std::string> args; // "@" at the start of one: the test's folder
    int status;
    const char* message; // part of the one line on standard error
};

void PrintTo(const EncoderCase& c, std::ostream* os) {
    *os << c.name;
}

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(folder / "x.frag") << "void main() {}\n"; }
    HostRun Encode(const std::vector<std::string>& args) {
        std::vector<std::string> resolved;
        for (const std::string& a : args)
            resolved.push_back(!a.empty() && a[0] == '@' ? folder.Path() + a.substr(1) : a);
        return RunProgram(GANTRY_ENCODER_PATH, resolved);
    }
    TemporaryFolder folder;
};

class EncoderErrorTest : public EncoderTest, public ::testing::WithParamInterface<EncoderCase> {};

} // namespace

TEST_P(EncoderErrorTest, OneLineNamingTheProblemAndTheStatus) {
    const EncoderCase& c = GetParam();
    const HostRun run = Encode(c.args);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.rfind("gantry-encode-shader: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderErrorTest,
    ::testing::Values(
        // A keyword compiles as no identifier: the header would not build.
        EncoderCase{
            "KeywordName", {"--header", "--name", "int", "@/x.frag"}, 2, "--name 'int' is a C++ keyword"},
        EncoderCase{"AlternativeTokenName", {"--header", "--name=and", "@/x.frag"}, 2, "is a C++ keyword"},
        EncoderCase{"NotAnIdentifier", {"--name", "9lives", "@/x.frag"}, 2, "is not a C++ identifier"},
        EncoderCase{"MissingValue", {"@/x.frag", "-o"}, 2, "--output needs a value"},
        EncoderCase{"ValueForAFlag", {"--header=yes", "@/x.frag"}, 2, "--header takes no value"},
        EncoderCase{"UnknownOption", {"--fast", "@/x.frag"}, 2, "unknown option '--fast'"},
        EncoderCase{"NoInput", {"--header"}, 2, "no input file"},
        EncoderCase{"TwoInputs", {"@/x.frag", "@/x.frag"}, 2, "more than one input file"},
        // The system's reason, not just "cannot read".
        EncoderCase{"MissingInput", {"@/missing.frag"}, 1, "missing.frag: No such file or directory"},
        EncoderCase{"InputIsAFolder", {"@"}, 1, "Is a directory"},
        EncoderCase{
            "OutputInAMissingFolder", {"@/x.frag", "-o", "@/no/x.enc"}, 1, "cannot write " /* path */}),
    [](const ::testing::TestParamInfo<EncoderCase>& test) { return std::string(test.param.name); });

// A file name that is a keyword gets a prefix instead of a header that does not compile;
// --opt=value reads like --opt value.
TEST_F(EncoderTest, DefaultNameOfAKeywordFileIsPrefixedAndEqualsFormsWork) {
    std::ofstream(folder / "int") << "void main() {}\n";
    const HostRun run = Encode({"--header", "--output=" + (folder / "int.h"), "@/int"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(folder / "int.h");
    std::stringstream header;
    header << in.rdbuf();
    EXPECT_NE(header.str().find("static const char shader_int[] ="), std::string::npos) << header.str();
}

// --help documents limits, output names and exit statuses; --version answers; both
// write to standard output with status 0.
TEST_F(EncoderTest, HelpAndVersion) {
    const HostRun help = Encode({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--output", "--header", "--name", "--version", "INPUT.enc", "536848900",
                             "Exit status", "keyword", "--option=value"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const HostRun version = Encode({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("gantry-encode-shader ", 0), 0u) << version.out;
}
