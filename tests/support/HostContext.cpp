/*
 * Picks a pixel format, creates a context from it and releases the format again; a failure on the
 * way leaves pContext null, which Valid and MakeCurrent answer with false.
 */
#include "HostContext.h"

HostContext::HostContext(CGLContextObj share) {
    const CGLPixelFormatAttribute attributes[] = {
        kCGLPFAAccelerated, kCGLPFAAlphaSize, 8, kCGLPFADepthSize, 24, kCGLPFAStencilSize, 8, 0};
    CGLPixelFormatObj format = nullptr;
    int count = 0;
    if (CGLChoosePixelFormat(attributes, &format, &count) != kCGLNoError || !format) return;
    if (CGLCreateContext(format, share, &pContext) != kCGLNoError) pContext = nullptr;
    CGLReleasePixelFormat(format);
}

HostContext::~HostContext() {
    if (!pContext) return;
    // Unbinds the context if it is still current here, before it is destroyed.
    if (CGLGetCurrentContext() == pContext) CGLSetCurrentContext(nullptr);
    CGLDestroyContext(pContext);
}

bool HostContext::MakeCurrent() const {
    return pContext && CGLSetCurrentContext(pContext) == kCGLNoError;
}
