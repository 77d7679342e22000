/*
 * Defines the process-wide GL entry-point table and fills it during static initialisation. One
 * entry list is expanded for the struct, the names and the loader, so index i means the same
 * function in each.
 */
#include "Common/OpenGLHelpers/GLFunctions.h"

#include "Common/OpenGLHelpers/ARBHelper.h"

#include <mutex>

GLFunctions gl;

namespace {

const char* const kNames[] = {
#define GANTRY_GL_ENTRY(name) "gl" #name,
#include "Common/OpenGLHelpers/GLFunctionList.h"
#undef GANTRY_GL_ENTRY
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == GLFunctionCount(), "one name per table entry");

bool LoadAll() {
    bool all = true;
// A missing entry stays null and only turns the result false; the entries after it are still
// loaded.
#define GANTRY_GL_ENTRY(name)                                                                                \
    gl.name = reinterpret_cast<decltype(gl.name)>(ARBHelper::GetProcAddress("gl" #name));                    \
    all = all && gl.name != nullptr;
#include "Common/OpenGLHelpers/GLFunctionList.h"
#undef GANTRY_GL_ENTRY
    return all;
}

// Filled while the library loads, so that no call site can meet an empty table.
[[maybe_unused]] const bool g_bTableLoaded = LoadGLFunctions();

} // namespace

bool LoadGLFunctions() {
    static std::once_flag once;
    static bool result = false;
    std::call_once(once, [] { result = LoadAll(); });
    return result;
}

const char* GLFunctionName(std::size_t index) {
    return index < GLFunctionCount() ? kNames[index] : nullptr;
}
