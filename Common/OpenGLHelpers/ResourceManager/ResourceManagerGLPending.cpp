// Operations not built yet: external contexts, render targets and read-back. Each one
// fails as a caller would see an unsupported request fail (false, null, no change), so
// that nothing relies on them by accident. This file goes when ExternalContexts.cpp,
// RenderTargets.cpp and ReadBack.cpp take their place.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include "Common/OpenGLHelpers/GLFunctions.h"

// ---- External contexts

bool ResourceManagerGL::StartUsingExternalContext(GLContext) {
    return false;
}

bool ResourceManagerGL::FinishUsingExternalContext(GLContext) {
    return false;
}

IGLContext* ResourceManagerGL::GetExternalContext(GLContext) {
    return nullptr;
}

void ResourceManagerGL::ReleaseExternalContext(IGLContext*) {}

// ---- Render targets

bool ResourceManagerGL::SetRenderTarget(IGLContext*, const TextureParams*, unsigned long, bool, bool) {
    return false;
}

unsigned int ResourceManagerGL::GetFBOWriteTarget() {
    return GL_FRAMEBUFFER_EXT;
}

unsigned int ResourceManagerGL::GetFBOReadTarget() {
    return GL_FRAMEBUFFER_EXT;
}

bool ResourceManagerGL::SetTextureForRead(GLContextHolder*, const TextureParams*) {
    return false;
}

// ---- Read-back

bool ResourceManagerGL::DumpMultisampledRT(IGLContext*, const TextureParams*) {
    return false;
}

bool ResourceManagerGL::DumpTexture(IGLContext*, const TextureParams&, int, int, int, void*) {
    return false;
}

bool ResourceManagerGL::DumpTextureToPlanes(IGLContext*, const TextureParams&, int, int, int, void*, void*,
                                            void*, void*) {
    return false;
}
