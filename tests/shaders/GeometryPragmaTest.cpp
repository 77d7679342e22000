// The pragma automaton of the geometry stage, its primitive words and vertex count.
// Every text is handed over in a heap copy of exactly its length, so that a read past
// the length shows under AddressSanitizer.
#include "Common/OpenGLHelpers/GeometryPragma.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace GeometryPragma;

namespace {

// A text without terminator, exactly as long as the string.
struct ExactText {
    explicit ExactText(const std::string& s)
        : bytes(new char[s.size() ? s.size() : 1]), length(int(s.size())) {
        std::copy(s.begin(), s.end(), bytes.get());
    }
    std::unique_ptr<char[]> bytes;
    int length;
};

struct PragmaResult {
    bool found = false;
    std::string value;
};

PragmaResult Find(const std::string& text, const char* keyword) {
    ExactText t(text);
    const char* value = nullptr;
    int valueLength = -1;
    PragmaResult r;
    r.found = GetNativePragma(t.bytes.get(), t.length, keyword, value, valueLength);
    if (r.found) {
        EXPECT_GE(value, t.bytes.get());
        EXPECT_LE(value + valueLength, t.bytes.get() + t.length);
        r.value.assign(value, size_t(valueLength));
    }
    return r;
}

const char* const kIn = "ZO_INPUT_PRIMITIVE_TYPE";
const char* const kMax = "ZO_MAX_OUTPUT_VERTICES";

} // namespace

// Guards against an automaton that accepts malformed lines, misses well-formed ones or
// ends its value at the wrong character.
TEST(GeometryPragma, FindsExactlyTheWellFormedLines) {
    struct Case {
        std::string text;
        const char* keyword;
        bool found;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"#pragma\tZO_INPUT_PRIMITIVE_TYPE   POINTS\n", kIn, true, "POINTS"},
        {"# pragma ZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, false, ""},
        {"#pragma ZO_INPUT_PRIMITIVE_TYPEX POINTS\n", kIn, false, ""},
        {"#pragma\nZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, false, ""},
        {"#pragmaZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, false, ""},
        {"#PRAGMA ZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, false, ""},
        {"#pragma XZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, false, ""},
        {"#pragma ZO_MAX_OUTPUT_VERTICES", kMax, false, ""},
        {"#pragma ZO_MAX_OUTPUT_VERTICES\n12\n", kMax, false, ""},
        {"#pragma ZO_MAX_OUTPUT_VERTICES \n12\n", kMax, true, ""},
        {"#pragma ZO_MAX_OUTPUT_VERTICES \t\r\n", kMax, true, ""},
        {"#pragma ZO_MAX_OUTPUT_VERTICES 12", kMax, true, "12"},
        {"#pragma ZO_MAX_OUTPUT_VERTICES 12 // comment\n", kMax, true, "12"},
        {"#pragma ZO_INPUT_PRIMITIVE_TYPE LINES\r\n", kIn, true, "LINES"},
        {"#pragma ZO_INPUT_PRIMITIVE_TYPE LINES\tX\n", kIn, true, "LINES"},
        // '#' counts anywhere, also inside a comment or after other text on the line.
        {"// #pragma ZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, true, "POINTS"},
        {"x = 1; #pragma ZO_INPUT_PRIMITIVE_TYPE POINTS", kIn, true, "POINTS"},
        // A failed candidate does not hide a later line.
        {"##pragma ZO_INPUT_PRIMITIVE_TYPE POINTS\n", kIn, true, "POINTS"},
        {"#pragma ZO_INPUT_PRIMITIVE_TYPEX A\n#pragma ZO_INPUT_PRIMITIVE_TYPE LINES\n", kIn, true, "LINES"},
        {"#pragma ZO_OUTPUT_PRIMITIVE_TYPE A\n#pragma ZO_INPUT_PRIMITIVE_TYPE B\n", kIn, true, "B"},
        // The first matching line wins.
        {"#pragma ZO_INPUT_PRIMITIVE_TYPE A\n#pragma ZO_INPUT_PRIMITIVE_TYPE B\n", kIn, true, "A"},
        // NUL is an ordinary character of the text and of a value.
        {std::string("\0#pragma ZO_INPUT_PRIMITIVE_TYPE A\0B\n", 37), kIn, true, std::string("A\0B", 3)},
        {"", kIn, false, ""},
        {"no pragma at all", kIn, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PragmaResult r = Find(c.text, c.keyword);
        EXPECT_EQ(r.found, c.found);
        if (c.found) {
            EXPECT_EQ(r.value, c.value);
        }
    }
}

// Guards against reads past the given length and against finding text that lies beyond
// it: the line is cut at every length, so the text ends once in every state.
TEST(GeometryPragma, TextEndingInEveryStateIsNeverReadPast) {
    const std::string line = "  #pragma \t ZO_INPUT_PRIMITIVE_TYPE \t LINES_ADJACENCY\n";
    const size_t valueStart = line.find("LINES");
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        SCOPED_TRACE(cut);
        const PragmaResult r = Find(line.substr(0, cut), kIn);
        if (cut <= valueStart) {
            EXPECT_FALSE(r.found);
        } else {
            ASSERT_TRUE(r.found);
            EXPECT_EQ(r.value, line.substr(valueStart, std::min(cut, line.size() - 1) - valueStart));
        }
    }

    // The length, not the buffer, bounds the search: a full line lies beyond it here.
    const std::string full = "#pragma ZO_INPUT_PRIMITIVE_TYPE POINTS\n";
    const char* value = nullptr;
    int valueLength = 0;
    EXPECT_FALSE(GetNativePragma(full.c_str(), int(full.find(' ')), kIn, value, valueLength));
    EXPECT_FALSE(GetNativePragma(full.c_str(), -5, kIn, value, valueLength));
    EXPECT_FALSE(GetNativePragma(nullptr, 10, kIn, value, valueLength));
    EXPECT_FALSE(GetNativePragma(full.c_str(), int(full.size()), nullptr, value, valueLength));
    EXPECT_FALSE(GetNativePragma(full.c_str(), int(full.size()), "", value, valueLength));
}

// Guards against LINES shadowing LINES_ADJACENCY, against comparing the value's length,
// and against reading past the text while comparing a value that ends it.
TEST(GeometryPragma, PrimitiveWordsInTheirOrder) {
    struct Case {
        std::string value;
        GLShader_PrimitiveType type;
    };
    const std::vector<Case> cases = {
        {"POINTS", PT_POINTS},
        {"POINTSX", PT_POINTS},
        {"LINES", PT_LINES},
        {"LINES_ADJACENCY", PT_LINES_ADJACENCY},
        {"LINE_STRIP", PT_LINE_STRIP},
        {"LINE", PT_TRIANGLES},
        {"LINES_ADJ", PT_LINES},
        {"TRIANGLES", PT_TRIANGLES},
        {"TRIANGLES_ADJACENCY", PT_TRIANGLES_ADJACENCY},
        {"TRIANGLE_STRIP", PT_TRIANGLE_STRIP},
        {"TRIANGLE_STRI", PT_TRIANGLES},
        {"points", PT_TRIANGLES},
        {"QUADS", PT_TRIANGLES},
    };
    for (const Case& c : cases) {
        for (const char* end : {"\n", ""}) {
            const std::string text = std::string("#pragma ZO_INPUT_PRIMITIVE_TYPE ") + c.value + end;
            SCOPED_TRACE(text);
            ExactText t(text);
            EXPECT_EQ(GetGeometricShaderPT(t.bytes.get(), t.length, kIn), c.type);
        }
    }
    ExactText none("void main() {}\n");
    EXPECT_EQ(GetGeometricShaderPT(none.bytes.get(), none.length, kIn), PT_TRIANGLES);
    ExactText empty("#pragma ZO_INPUT_PRIMITIVE_TYPE \n");
    EXPECT_EQ(GetGeometricShaderPT(empty.bytes.get(), empty.length, kIn), PT_TRIANGLES);
}

TEST(GeometryPragma, PrimitiveTypesMapToGLModes) {
    const struct {
        int type;
        unsigned int mode;
    } cases[] = {
        {PT_NONE, GL_TRIANGLES},
        {PT_POINTS, GL_POINTS},
        {PT_LINES, GL_LINES},
        {PT_LINE_STRIP, GL_LINE_STRIP},
        {PT_LINES_ADJACENCY, GL_LINES_ADJACENCY_EXT},
        {PT_TRIANGLES, GL_TRIANGLES},
        {PT_TRIANGLE_STRIP, GL_TRIANGLE_STRIP},
        {PT_TRIANGLES_ADJACENCY, GL_TRIANGLES_ADJACENCY_EXT},
        {8, GL_TRIANGLES},
        {-1, GL_TRIANGLES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertPrimitiveType(static_cast<GLShader_PrimitiveType>(c.type)), c.mode) << c.type;
}

// Guards against a missing default, against rejecting what the digit rule accepts, and
// against signed overflow on an over-long number.
TEST(GeometryPragma, MaxOutputVerticesReadDigitByDigit) {
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {"void main() {}", 3},
        {"#pragma ZO_MAX_OUTPUT_VERTICES 12\n", 12},
        {"#pragma ZO_MAX_OUTPUT_VERTICES 12", 12},
        {"#pragma ZO_MAX_OUTPUT_VERTICES", 3},
        {"#pragma ZO_MAX_OUTPUT_VERTICES\n12", 3},
        {"#pragma ZO_MAX_OUTPUT_VERTICES \n12", 0},
        {"#pragma ZO_MAX_OUTPUT_VERTICES 1x\n", 1 * 10 + ('x' - '0')},
        {"#pragma ZO_MAX_OUTPUT_VERTICES 99999999999\n", 1215752191}, // 99999999999 mod 2^32
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExactText t(c.text);
        EXPECT_EQ(GetMaxOutputVertices(t.bytes.get(), t.length), c.expected);
    }
}
