// Capability flags and run-time entry points of one GL context, in the order effects
// read them through IGLContext::ARB(). The library's helper that fills the record
// derives from it and adds no data. Every member starts null or false; copies are
// taken whole.
#ifndef GANTRY_ARBHELPERFIELDS_H
#define GANTRY_ARBHELPERFIELDS_H

#include <stddef.h>
#include <stdint.h>

struct ARBHelperFields {
    // Entry point types, written with plain C types (GLenum and GLuint are unsigned int,
    // GLint and GLsizei int, GLint64EXT int64_t).
    typedef void (*PFNDrawArraysInstancedARB)(unsigned int mode, int first, int count, int primcount);
    typedef void (*PFNDrawElementsInstancedARB)(unsigned int mode, int count, unsigned int type,
                                                const void* indices, int primcount);
    typedef void (*PFNGetQueryObjecti64vEXT)(unsigned int id, unsigned int pname, int64_t* params);

    enum { kReservedFlagCount = 43 };

    PFNDrawArraysInstancedARB pfnDrawArraysInstancedARB = nullptr;
    PFNDrawElementsInstancedARB pfnDrawElementsInstancedARB = nullptr;
    PFNGetQueryObjecti64vEXT pfnGetQueryObjecti64vEXT = nullptr;

    bool bARB_shader_objects = false;
    bool bEXT_framebuffer_object = false;
    bool bARB_multitexture = false;
    bool bEXT_blend_color = false;
    bool bEXT_blend_minmax = false;
    bool bEXT_blend_func_separate = false;
    bool bEXT_blend_equation_separate = false;
    bool bEXT_framebuffer_blit = false;
    bool bEXT_framebuffer_multisample = false;
    bool bARB_occlusion_query = false;
    bool bEXT_timer_query = false;
    bool bARB_pixel_buffer_object = false;
    bool bARB_vertex_buffer_object = false;
    bool bARB_vertex_program = false;
    bool bATI_meminfo = false;
    bool bNVX_gpu_memory_info = false;
    bool bARB_draw_instanced = false;
    bool bEXT_geometry_shader4 = false;
    bool bReservedFlag = false;
    bool bARB_half_float_vertex = false;

    // Further flags of the record; never set or read, they travel with every copy.
    bool bReserved[kReservedFlagCount] = {};
};

// Every member at its place, x86-64 first, then 32-bit x86 (4-byte entry points): the
// record is read by effects compiled apart from the library.
#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
#define GANTRY_ARB_LAYOUT(x86_64, i386) (x86_64)
#else
#define GANTRY_ARB_LAYOUT(x86_64, i386) (i386)
#endif
#define GANTRY_ARB_AT(member, x86_64, i386)                                                                  \
    static_assert(offsetof(ARBHelperFields, member) == GANTRY_ARB_LAYOUT(x86_64, i386),                      \
                  "ARBHelperFields::" #member " offset");
GANTRY_ARB_AT(pfnDrawArraysInstancedARB, 0, 0)
GANTRY_ARB_AT(pfnDrawElementsInstancedARB, 8, 4)
GANTRY_ARB_AT(pfnGetQueryObjecti64vEXT, 16, 8)
GANTRY_ARB_AT(bARB_shader_objects, 24, 12)
GANTRY_ARB_AT(bEXT_framebuffer_object, 25, 13)
GANTRY_ARB_AT(bARB_multitexture, 26, 14)
GANTRY_ARB_AT(bEXT_blend_color, 27, 15)
GANTRY_ARB_AT(bEXT_blend_minmax, 28, 16)
GANTRY_ARB_AT(bEXT_blend_func_separate, 29, 17)
GANTRY_ARB_AT(bEXT_blend_equation_separate, 30, 18)
GANTRY_ARB_AT(bEXT_framebuffer_blit, 31, 19)
GANTRY_ARB_AT(bEXT_framebuffer_multisample, 32, 20)
GANTRY_ARB_AT(bARB_occlusion_query, 33, 21)
GANTRY_ARB_AT(bEXT_timer_query, 34, 22)
GANTRY_ARB_AT(bARB_pixel_buffer_object, 35, 23)
GANTRY_ARB_AT(bARB_vertex_buffer_object, 36, 24)
GANTRY_ARB_AT(bARB_vertex_program, 37, 25)
GANTRY_ARB_AT(bATI_meminfo, 38, 26)
GANTRY_ARB_AT(bNVX_gpu_memory_info, 39, 27)
GANTRY_ARB_AT(bARB_draw_instanced, 40, 28)
GANTRY_ARB_AT(bEXT_geometry_shader4, 41, 29)
GANTRY_ARB_AT(bReservedFlag, 42, 30)
GANTRY_ARB_AT(bARB_half_float_vertex, 43, 31)
GANTRY_ARB_AT(bReserved, 44, 32)
#undef GANTRY_ARB_AT
static_assert(sizeof(ARBHelperFields) == GANTRY_ARB_LAYOUT(88, 76), "ARBHelperFields size");
#undef GANTRY_ARB_LAYOUT
#endif

// Effects name the record ARBHelper: the type of what IGLContext::ARB() hands out. Inside
// the library that name is the class that fills the record (it derives from this record
// and adds no data), so the library's own build leaves the alias out.
#ifndef GANTRY_LIBRARY_BUILD
typedef ARBHelperFields ARBHelper;
#endif

#endif
