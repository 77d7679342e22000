// The pragma lines of geometry shader texts. The first byte chooses the keyword (one of the
// three the library reads, or a keyword taken from the input), the rest is the shader text.
// The library's scanner is compared with a character-by-character reading of the rules:
// '#', "pragma" and a blank or the end, blanks, the keyword and a blank, blanks, the value
// up to a blank, line break or the end; a failed keyword resumes the search one character
// after the keyword's first character.
#include "Common/OpenGLHelpers/GeometryPragma.h"
#include "FuzzInput.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool ModelPragma(const char* s, int length, const std::string& keyword, int& start, int& valueLength) {
    const int k = static_cast<int>(keyword.size());
    int seek = 0;
    while (seek < length) {
        if (s[seek] != '#') {
            ++seek;
            continue;
        }
        int p = seek + 1;
        seek = p;
        if (p + 6 > length || std::string(s + p, 6) != "pragma") continue;
        p += 6;
        if (p < length && !Blank(s[p])) continue;
        while (p < length && Blank(s[p]))
            ++p;
        const bool keywordHere = p + k <= length && std::string(s + p, keyword.size()) == keyword;
        if (!keywordHere || (p + k < length && !Blank(s[p + k]))) {
            seek = p + 1;
            continue;
        }
        int q = p + k;
        while (q < length && Blank(s[q]))
            ++q;
        if (q == length) return false; // the text ends before a value starts
        start = q;
        while (q < length && !Blank(s[q]) && s[q] != '\n' && s[q] != '\r')
            ++q;
        valueLength = q - start;
        return true;
    }
    return false;
}

GLShader_PrimitiveType ModelPrimitive(const std::string& value) {
    static const std::pair<const char*, GLShader_PrimitiveType> kWords[] = {
        {"POINTS", PT_POINTS},
        {"LINES_ADJACENCY", PT_LINES_ADJACENCY},
        {"LINE_STRIP", PT_LINE_STRIP},
        {"LINES", PT_LINES},
        {"TRIANGLES_ADJACENCY", PT_TRIANGLES_ADJACENCY},
        {"TRIANGLE_STRIP", PT_TRIANGLE_STRIP},
    };
    for (const auto& word : kWords)
        if (value.compare(0, std::strlen(word.first), word.first) == 0) return word.second;
    return PT_TRIANGLES;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const uint8_t choice = in.Byte();
    std::string keyword;
    switch (choice % 4) {
    case 0: keyword = GeometryPragma::kInputPrimitiveType; break;
    case 1: keyword = GeometryPragma::kOutputPrimitiveType; break;
    case 2: keyword = GeometryPragma::kMaxOutputVertices; break;
    default: keyword = in.Piece(choice / 4 % 8).String(); break;
    }
    const HeapBytes text = in.Rest();
    const int length = static_cast<int>(text.Size());
    const HeapBytes keywordBlock(reinterpret_cast<const uint8_t*>(keyword.c_str()), keyword.size() + 1);

    const char* value = nullptr;
    int valueLength = -1;
    const bool found = GeometryPragma::GetNativePragma(text.Data(), length, keywordBlock.Data(), value, valueLength);
    int modelStart = -1, modelLength = -1;
    // A keyword with a zero byte inside reads as its part before the zero; an empty one finds nothing.
    const std::string cKeyword(keyword.c_str());
    const bool modelFound = !cKeyword.empty() && ModelPragma(text.Data(), length, cKeyword, modelStart, modelLength);
    FUZZ_CHECK(found == modelFound);
    if (found) {
        FUZZ_CHECK(value == text.Data() + modelStart);
        FUZZ_CHECK(valueLength == modelLength);
    }

    // A value found has a length of 0 or more.
    const std::string modelValue =
        modelFound ? std::string(text.Data() + modelStart, static_cast<size_t>(modelLength)) : "";
    const GLShader_PrimitiveType type = GeometryPragma::GetGeometricShaderPT(text.Data(), length, keywordBlock.Data());
    FUZZ_CHECK(type == (modelFound ? ModelPrimitive(modelValue) : PT_TRIANGLES));

    int vertices = 3;
    if (ModelPragma(text.Data(), length, GeometryPragma::kMaxOutputVertices, modelStart, modelLength)) {
        uint32_t number = 0;
        for (int i = 0; i < modelLength; ++i)
            number = number * 10u + static_cast<uint32_t>(static_cast<int>(text.Data()[modelStart + i]) - '0');
        vertices = static_cast<int>(number);
    }
    FUZZ_CHECK(GeometryPragma::GetMaxOutputVertices(text.Data(), length) == vertices);
    return 0;
}
