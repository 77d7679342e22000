#pragma once
// The one table of GL entry points. Every GL call of the library goes through it
// (`gl.BindTexture(GL_TEXTURE_2D, name)`); it is filled once per process through
// ARBHelper::GetProcAddress, and tests may swap entries to count calls or inject faults.
// Owner: process-wide; written only by LoadGLFunctions (and by test interposers), read by
// every thread afterwards.

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstddef>

struct GLFunctions {
#define GANTRY_GL_ENTRY(name) decltype(&::gl##name) name = nullptr;
#include "GLFunctionList.h"
#undef GANTRY_GL_ENTRY
};

extern GLFunctions gl;

// Fills the table; runs once per process (later calls return the first result).
// Returns true when every entry point was found.
bool LoadGLFunctions();

// Name ("glBindTexture") of the table entry with the given index, and the number of entries;
// used by the test interposer to address entries by name.
const char* GLFunctionName(std::size_t index);
constexpr std::size_t GLFunctionCount() {
    return sizeof(GLFunctions) / sizeof(void (*)());
}
