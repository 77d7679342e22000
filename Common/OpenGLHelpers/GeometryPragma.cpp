#include "Common/OpenGLHelpers/GeometryPragma.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdint>
#include <cstring>

namespace GeometryPragma {

const char* const kInputPrimitiveType = "ZO_INPUT_PRIMITIVE_TYPE";
const char* const kOutputPrimitiveType = "ZO_OUTPUT_PRIMITIVE_TYPE";
const char* const kMaxOutputVertices = "ZO_MAX_OUTPUT_VERTICES";

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EndsValue(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool GetNativePragma(const char* source, int length, const char* keyword, const char*& value,
                     int& valueLength) {
    if (!source || !keyword || length <= 0) return false;
    static const char kDirective[] = "pragma";
    const int directiveLength = static_cast<int>(sizeof kDirective - 1);
    const size_t keywordSize = std::strlen(keyword);
    if (keywordSize == 0 || keywordSize > static_cast<size_t>(length)) return false;
    const int keywordLength = static_cast<int>(keywordSize);

    int seek = 0;
    while (seek < length) {
        // Seek: the next '#'.
        const void* hash = std::memchr(source + seek, '#', static_cast<size_t>(length - seek));
        if (!hash) return false;
        int p = static_cast<int>(static_cast<const char*>(hash) - source) + 1;
        seek = p; // where Seek resumes when this candidate fails

        // Directive: "pragma" and then a blank or the end of the text.
        if (length - p < directiveLength) return false;
        if (std::memcmp(source + p, kDirective, directiveLength) != 0) continue;
        p += directiveLength;
        if (p < length && !IsBlank(source[p])) continue;
        while (p < length && IsBlank(source[p]))
            ++p;

        // Keyword, then a blank; the end of the text right after it leaves no value.
        if (length - p < keywordLength) return false;
        if (std::memcmp(source + p, keyword, keywordSize) != 0) {
            seek = p + 1;
            continue;
        }
        int q = p + keywordLength;
        if (q == length) return false;
        if (!IsBlank(source[q])) {
            seek = p + 1;
            continue;
        }
        while (q < length && IsBlank(source[q]))
            ++q;
        if (q == length) return false;

        // Value: up to the next blank, line break or the end of the text.
        const int start = q;
        while (q < length && !EndsValue(source[q]))
            ++q;
        value = source + start;
        valueLength = q - start;
        return true;
    }
    return false;
}

GLShader_PrimitiveType GetGeometricShaderPT(const char* source, int length, const char* keyword) {
    const char* value = nullptr;
    int valueLength = 0;
    if (!GetNativePragma(source, length, keyword, value, valueLength)) return PT_TRIANGLES;

    // Longer words first where one begins with another (LINES_ADJACENCY before LINES).
    static const struct {
        const char* word;
        GLShader_PrimitiveType type;
    } kWords[] = {
        {"POINTS", PT_POINTS},
        {"LINES_ADJACENCY", PT_LINES_ADJACENCY},
        {"LINE_STRIP", PT_LINE_STRIP},
        {"LINES", PT_LINES},
        {"TRIANGLES_ADJACENCY", PT_TRIANGLES_ADJACENCY},
        {"TRIANGLE_STRIP", PT_TRIANGLE_STRIP},
    };
    // A value ends at a blank or line break, which no word holds, or at the end of the
    // text; so comparing within the value is comparing within the text.
    for (const auto& w : kWords) {
        const size_t wordLength = std::strlen(w.word);
        if (static_cast<size_t>(valueLength) >= wordLength && std::memcmp(value, w.word, wordLength) == 0)
            return w.type;
    }
    return PT_TRIANGLES;
}

unsigned int ConvertPrimitiveType(GLShader_PrimitiveType type) {
    switch (type) {
    case PT_POINTS:
        return GL_POINTS;
    case PT_LINES:
        return GL_LINES;
    case PT_LINE_STRIP:
        return GL_LINE_STRIP;
    case PT_LINES_ADJACENCY:
        return GL_LINES_ADJACENCY_EXT;
    case PT_TRIANGLES:
        return GL_TRIANGLES;
    case PT_TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    case PT_TRIANGLES_ADJACENCY:
        return GL_TRIANGLES_ADJACENCY_EXT;
    default:
        return GL_TRIANGLES;
    }
}

bool IsValidGeometryInput(GLShader_PrimitiveType type) {
    return type == PT_POINTS || type == PT_LINES || type == PT_LINES_ADJACENCY || type == PT_TRIANGLES ||
           type == PT_TRIANGLES_ADJACENCY;
}

bool IsValidGeometryOutput(GLShader_PrimitiveType type) {
    return type == PT_POINTS || type == PT_LINE_STRIP || type == PT_TRIANGLE_STRIP;
}

int GetMaxOutputVertices(const char* source, int length) {
    const char* value = nullptr;
    int valueLength = 0;
    if (!GetNativePragma(source, length, kMaxOutputVertices, value, valueLength)) return 3;
    uint32_t number = 0;
    for (int i = 0; i < valueLength; ++i)
        number = number * 10u + static_cast<uint32_t>(static_cast<int>(value[i]) - '0');
    return static_cast<int>(number);
}

} // namespace GeometryPragma
