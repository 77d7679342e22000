// Reading the pragma lines that set up a program's geometry stage:
//   #pragma ZO_INPUT_PRIMITIVE_TYPE  <word>
//   #pragma ZO_OUTPUT_PRIMITIVE_TYPE <word>
//   #pragma ZO_MAX_OUTPUT_VERTICES   <number>
// Texts come with explicit lengths, need no terminator, and are never read past them.
#pragma once

#include <Gantry/Records.h>

namespace GeometryPragma {

extern const char* const kInputPrimitiveType;  // "ZO_INPUT_PRIMITIVE_TYPE"
extern const char* const kOutputPrimitiveType; // "ZO_OUTPUT_PRIMITIVE_TYPE"
extern const char* const kMaxOutputVertices;   // "ZO_MAX_OUTPUT_VERTICES"

// Finds the first line "#pragma <keyword> <value>" within the first length characters of
// source: '#' anywhere, "pragma" right after it and then a blank (space or tab), blanks,
// the keyword and a blank, blanks, then the value up to the next blank, line feed,
// carriage return or the end of the text. A line break right after the keyword's blanks
// gives an empty value. True with value pointing into source; false when nothing is found.
bool GetNativePragma(const char* source, int length, const char* keyword, const char*& value,
                     int& valueLength);

// The primitive named by the keyword's pragma: the first of POINTS, LINES_ADJACENCY,
// LINE_STRIP, LINES, TRIANGLES_ADJACENCY, TRIANGLE_STRIP that the value begins with;
// PT_TRIANGLES for any other value and when the pragma is missing.
GLShader_PrimitiveType GetGeometricShaderPT(const char* source, int length, const char* keyword);

// The GL primitive mode of a primitive type; GL_TRIANGLES outside PT_POINTS..PT_TRIANGLES_ADJACENCY.
unsigned int ConvertPrimitiveType(GLShader_PrimitiveType type);

bool IsValidGeometryInput(GLShader_PrimitiveType type);
bool IsValidGeometryOutput(GLShader_PrimitiveType type);

// The vertex-count value read digit by digit (number * 10 + (c - '0') for every
// character, not rejecting non-digits); 3 when the pragma is missing. The arithmetic
// wraps in 32 bits instead of overflowing on absurdly long values.
int GetMaxOutputVertices(const char* source, int length);

} // namespace GeometryPragma
