// What GLMesh.cpp needs from the program it is built into. GLMesh is built twice from
// the same source: into the library (GLMeshLibraryBinding.cpp: GL functions through the
// library's entry-point table, records through the library's logger) and into the SDK's
// GantrySDKMesh static library for effects (GLMeshSDKBinding.cpp: eglGetProcAddress, no
// records). This header is shared by both and uses nothing of the library.
#pragma once

namespace GLMeshBinding {

// The loader used by meshes constructed without one.
void* DefaultProcAddress(const char* name);

// True when Draw should check and report the client-active texture unit.
bool DiagnosticsOn();

// Called by Draw, only when DiagnosticsOn(), with GL_CLIENT_ACTIVE_TEXTURE's value.
void ReportClientActiveTexture(int unit);

} // namespace GLMeshBinding
