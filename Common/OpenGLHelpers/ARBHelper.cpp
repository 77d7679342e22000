/*
 * Finds GL entry points and fills the capability record of the current context. Update takes the
 * required groups first and stops at the first one missing, then records the optional ones. Flags
 * rest on a whole-word search of the extension string, and the timer query and instancing groups
 * must also resolve their functions through GetProcAddress. The two error helpers read GL's error
 * queue and touch GL only while dynamic logging is on.
 */
#include "Common/OpenGLHelpers/ARBHelper.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

// Atomic because GetProcAddress may read it on one thread while another sets it. The initial null
// lets every name through.
std::atomic<ARBHelper::ProcAddressFilter> g_pfnFilter{nullptr};

// The system GL library, opened once and kept until the process ends.
void* SystemGLLibrary() {
    // A function-local static is initialised once even when several threads arrive together. A
    // failed open is kept as well: the null stays and later calls do not try again.
    static void* const handle = [] {
        void* h = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL);
        return h ? h : dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    }();
    return handle;
}

template <typename T> T ResolveAs(const char* name) {
    return reinterpret_cast<T>(ARBHelper::GetProcAddress(name));
}

} // namespace

void* ARBHelper::GetProcAddress(const char* name) {
    if (!name) return nullptr;
    ProcAddressFilter allow = g_pfnFilter.load();
    // The filter is asked before both lookups, so a name it refuses cannot come back through the
    // library fallback.
    if (allow && !allow(name)) return nullptr;
    // EGL first, so that GL tracing tools see every call.
    if (void* p = reinterpret_cast<void*>(eglGetProcAddress(name))) return p;
    void* lib = SystemGLLibrary();
    return lib ? dlsym(lib, name) : nullptr;
}

void ARBHelper::SetProcAddressFilter(ProcAddressFilter allow) {
    g_pfnFilter.store(allow);
}

bool ARBHelper::ExtensionListContains(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // A hit may lie inside a longer name, so the search goes on one character further. Looking for
    // "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by '3' and
    // rejected, the second ends the string and counts.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        // The comparison with the start must come first, as it keeps at[-1] from reading before
        // the string.
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == '\0' || at[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool ARBHelper::IsExtensionSupported(const char* name) {
    if (!name || !gl.GetString) return false;
    // GL returns null here when no context is current; the search then answers false, so the
    // extension counts as unsupported.
    const GLubyte* extensions = gl.GetString(GL_EXTENSIONS);
    return ExtensionListContains(reinterpret_cast<const char*>(extensions), name);
}

bool ARBHelper::Init_ARB_shader_objects() {
    return IsExtensionSupported("GL_ARB_shader_objects");
}

bool ARBHelper::Init_EXT_timer_query() {
    // The pointer is stored before the extension is tested, and EGL may return an address for a
    // function the context does not support. Callers must therefore go by the group's flag, not by
    // a non-null pointer.
    pfnGetQueryObjecti64vEXT = ResolveAs<PFNGetQueryObjecti64vEXT>("glGetQueryObjecti64vEXT");
    if (!pfnGetQueryObjecti64vEXT) return false;
    return IsExtensionSupported("GL_EXT_timer_query");
}

// Goes by the ARB entry points and the ARB extension; Update stores the answer in
// bARB_draw_instanced. One missing function is enough to fail the group.
bool ARBHelper::Init_EXT_draw_instanced() {
    pfnDrawArraysInstancedARB = ResolveAs<PFNDrawArraysInstancedARB>("glDrawArraysInstancedARB");
    pfnDrawElementsInstancedARB = ResolveAs<PFNDrawElementsInstancedARB>("glDrawElementsInstancedARB");
    if (!pfnDrawArraysInstancedARB || !pfnDrawElementsInstancedARB) return false;
    return IsExtensionSupported("GL_ARB_draw_instanced");
}

bool ARBHelper::Init_Blending() {
    // All four are asked for in any case, so every flag is right after the call.
    bEXT_blend_color = IsExtensionSupported("GL_EXT_blend_color");
    bEXT_blend_minmax = IsExtensionSupported("GL_EXT_blend_minmax");
    bEXT_blend_func_separate = IsExtensionSupported("GL_EXT_blend_func_separate");
    bEXT_blend_equation_separate = IsExtensionSupported("GL_EXT_blend_equation_separate");
    return bEXT_blend_color && bEXT_blend_minmax && bEXT_blend_func_separate && bEXT_blend_equation_separate;
}

bool ARBHelper::Update(IGlobalLogger* logger) {
    GLLogger log(logger, "Update");

    // Assigned before the test, so on an early return the flag of the missing group itself is
    // already false.
    bARB_shader_objects = Init_ARB_shader_objects();
    if (!bARB_shader_objects) {
        LOG_WARNING_MSG(log, "ARB_shader_objects is not supported");
        return false;
    }
    bEXT_framebuffer_object = IsExtensionSupported("GL_EXT_framebuffer_object");
    if (!bEXT_framebuffer_object) {
        LOG_WARNING_MSG(log, "EXT_framebuffer_object is not supported");
        return false;
    }
    bARB_multitexture = IsExtensionSupported("GL_ARB_multitexture");
    if (!bARB_multitexture) {
        LOG_WARNING_MSG(log, "ARB_multitexture is not supported");
        return false;
    }
    if (!Init_Blending()) {
        LOG_WARNING_MSG(log, "Blending is not supported");
        return false;
    }

    // Optional groups: each leaves its flag false when absent; none decides the result.
    bEXT_framebuffer_blit = IsExtensionSupported("GL_EXT_framebuffer_blit");
    bEXT_framebuffer_multisample = IsExtensionSupported("GL_EXT_framebuffer_multisample");
    bARB_occlusion_query = IsExtensionSupported("GL_ARB_occlusion_query");
    bEXT_timer_query = Init_EXT_timer_query();
    bARB_pixel_buffer_object = IsExtensionSupported("GL_ARB_pixel_buffer_object");
    bARB_vertex_buffer_object = IsExtensionSupported("GL_ARB_vertex_buffer_object");
    bARB_vertex_program = IsExtensionSupported("GL_ARB_vertex_program");
    bATI_meminfo = IsExtensionSupported("GL_ATI_meminfo");
    bNVX_gpu_memory_info = IsExtensionSupported("GL_NVX_gpu_memory_info");
    bARB_draw_instanced = Init_EXT_draw_instanced();
    bEXT_geometry_shader4 = IsExtensionSupported("GL_EXT_geometry_shader4");
    bReservedFlag = false;
    bARB_half_float_vertex = IsExtensionSupported("GL_ARB_half_float_vertex");
    return true;
}

bool ARBHelper::ClearGLErrors() {
    if (!g_bTurnOnDynamicLog) return false;
    GLLogger log(&g_GlobalLogger, "ClearGLErrors");
    bool found = false;
    int reads = 0;
    // The bound ends the loop when GL reports errors without end. A clean read breaks out before
    // the increment, so reads reaches 20 only if all 20 reads gave an error.
    for (; reads < kMaxErrorReads; ++reads) {
        const GLenum error = gl.GetError();
        if (error == GL_NO_ERROR) break;
        found = true;
        LOG_ERROR_MSG(log, "ClearGLErrors glError = %x", error);
    }
    if (reads == kMaxErrorReads) LOG_ERROR_MSG(log, "ClearGLErrors infinity error loop");
    return found;
}

bool ARBHelper::CheckGLErrors() {
    if (!g_bTurnOnDynamicLog) return true;
    GLLogger log(&g_GlobalLogger, "CheckGLErrors");
    bool firstWasClean = true;
    bool reporting = false;
    for (int reads = 0; reads < kMaxErrorReads; ++reads) {
        const GLenum error = gl.GetError();
        // Only the first read decides the result; the later ones drain the queue and log. With
        // 0x502 queued, the log shows 502 and then 0, and the result is false.
        if (reads == 0) firstWasClean = error == GL_NO_ERROR;
        // Once an error showed, every later read is logged, the final clean one too.
        if (error != GL_NO_ERROR) reporting = true;
        if (reporting) LOG_ERROR_MSG(log, "CheckGLErrors glError = %x", error);
        if (error == GL_NO_ERROR) break;
    }
    return firstWasClean;
}
