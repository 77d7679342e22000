/*
 * Owns one GL context from creation to destruction, with pContext null whenever there is none.
 */
#include "HostGLContext.h"

HostGLContext::~HostGLContext() {
    if (!pContext) return;
    // Unbound first, so this thread is not left with a destroyed context as its current one.
    if (CGLGetCurrentContext() == pContext) CGLSetCurrentContext(nullptr);
    CGLDestroyContext(pContext);
}

bool HostGLContext::Create(std::string& error) {
    const CGLPixelFormatAttribute attributes[] = {
        kCGLPFAAccelerated, kCGLPFAAlphaSize, 8, kCGLPFADepthSize, 24, kCGLPFAStencilSize, 8, 0};
    CGLPixelFormatObj format = nullptr;
    int count = 0;
    CGLError status = CGLChoosePixelFormat(attributes, &format, &count);
    if (status != kCGLNoError || !format) {
        error = std::string("cannot make a GL context: no pixel format (") +
                (status != kCGLNoError ? CGLErrorString(status) : "no EGL configuration matches") + ")";
        return false;
    }
    status = CGLCreateContext(format, nullptr, &pContext);
    // The format serves only the creation call, so it is released before the status check, on
    // success and failure alike.
    CGLReleasePixelFormat(format);
    if (status != kCGLNoError || !pContext) {
        pContext = nullptr;
        error = std::string("cannot make a GL context: ") + CGLErrorString(status);
        return false;
    }
    // On failure pContext stays set, and the destructor destroys the context.
    if (!MakeCurrent()) {
        error = "cannot make a GL context: it cannot be made current";
        return false;
    }
    return true;
}

bool HostGLContext::MakeCurrent() const {
    return pContext && CGLSetCurrentContext(pContext) == kCGLNoError;
}
