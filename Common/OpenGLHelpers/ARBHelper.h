// Capability record of one GL context and the helpers that fill it.
//
// ARBHelper adds member functions only to the plain record ARBHelperFields, so a
// pointer to an ARBHelper is a pointer to the record effects read through
// IGLContext::ARB(). Each holder, wrapper and the resource manager carry their own
// copy; a copy is valid only for the context it was filled in. Everything except
// GetProcAddress needs a current GL context and runs on the thread that has it.
#ifndef GANTRY_OPENGLHELPERS_ARBHELPER_H
#define GANTRY_OPENGLHELPERS_ARBHELPER_H

#include <Gantry/ARBHelperFields.h>

class IGlobalLogger;

class ARBHelper : public ARBHelperFields {
public:
    // Address of a GL entry point, or null. EGL is asked first, then the system GL
    // library (opened once per process). Needs no current context; thread safe.
    static void* GetProcAddress(const char* name);

    // Test hook: while a filter is set, names it refuses resolve to null. Null
    // removes the filter.
    typedef bool (*ProcAddressFilter)(const char* name);
    static void SetProcAddressFilter(ProcAddressFilter allow);

    // True when the name stands as a whole word in the current context's extension
    // string; the string is read anew on every call. Null name or string: false.
    static bool IsExtensionSupported(const char* name);
    // Whole-word test on a given extension string (the search behind the above).
    static bool ExtensionListContains(const char* extensions, const char* name);

    // Each detects one group of the record and answers whether it is complete.
    bool Init_ARB_shader_objects();
    bool Init_EXT_timer_query();
    bool Init_EXT_draw_instanced();
    bool Init_Blending();

    // Fills the record for the current context; true when every required group is
    // present. A missing required group writes one warning through the logger (may
    // be null) and leaves the flags of the later steps as they were.
    bool Update(IGlobalLogger* logger);

    // Drains the GL error queue (at most 20 reads); true when an error was read.
    // Without dynamic logging: false at once, no GL call.
    static bool ClearGLErrors();
    // Reads the GL error queue; true when there was no error. Without dynamic
    // logging: true at once, no GL call.
    static bool CheckGLErrors();

    // Upper bound on the error reads of ClearGLErrors and CheckGLErrors.
    static const int kMaxErrorReads = 20;
};

static_assert(sizeof(ARBHelper) == sizeof(ARBHelperFields), "ARBHelper adds no data to the public record");

#endif
