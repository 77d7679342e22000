// GLMesh as effects build it (GantrySDKMesh): GL functions from EGL, which answers core
// and extension names alike (EGL_KHR_get_all_proc_addresses); effects have no dynamic-log
// switch, so Draw writes no records.
#include "GLMeshBinding.h"

#include <EGL/egl.h>

namespace GLMeshBinding {

void* DefaultProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool DiagnosticsOn() {
    return false;
}

void ReportClientActiveTexture(int) {}

} // namespace GLMeshBinding
