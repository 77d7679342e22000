#include "Common/OpenGLHelpers/GLRenderBufferImage.h"

#include <climits>
#include <cstdint>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

GLRenderBufferImage::GLRenderBufferImage() : nInternalFormat(0), nWidth(0), nHeight(0), nSamples(0) {}

GLRenderBufferImage::~GLRenderBufferImage() {}

bool GLRenderBufferImage::Init(GLContextHolder* holder, unsigned int internalFormat, int width, int height,
                               int samples) {
    if (!GLResource::Init(holder) || (samples != 0 && !Caps().bEXT_framebuffer_multisample)) {
        bInitCalled = true;
        return false;
    }
    gl.GenRenderbuffersEXT(1, &nID);
    // Left bound on the new buffer.
    pHolder->BindRenderbuffer(nID);

    // Read whatever the dynamic-log switch says: an out-of-memory error here makes the
    // manager clear its cache and try again. A pending error does not count against it.
    const bool errorPending = gl.GetError() != GL_NO_ERROR;
    if (samples != 0)
        gl.RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, internalFormat, width, height);
    else
        gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, width, height);
    const bool failed = !errorPending && gl.GetError() != GL_NO_ERROR;

    nInternalFormat = internalFormat;
    nWidth = width;
    nHeight = height;
    nSamples = samples;
    bInitCalled = true;
    if (failed) return false;
    return CheckErrors();
}

int GLRenderBufferImage::GetUsingMemorySize() {
    const int64_t samples = nSamples == 0 ? 1 : nSamples;
    int64_t bytesPerPixel = 1;
    if (nInternalFormat == GL_RGBA)
        bytesPerPixel = 4;
    else if (nInternalFormat == GL_DEPTH_COMPONENT)
        bytesPerPixel = 3;
    else if (nInternalFormat == GL_RGBA32F_ARB)
        bytesPerPixel = 16;
    else if (nInternalFormat == GL_RGBA16F_ARB)
        bytesPerPixel = 8;
    if (nWidth <= 0 || nHeight <= 0 || samples <= 0) return 0;
    // 64-bit product: 8192 x 8192 RGBA with 8 samples is 2 GiB, past the int range.
    const int64_t kib = static_cast<int64_t>(nWidth) * nHeight * samples * bytesPerPixel / 1024;
    return kib > INT_MAX ? INT_MAX : static_cast<int>(kib);
}

bool GLRenderBufferImage::Free() {
    if (nID != 0 && pHolder) pHolder->DeleteRenderbuffer(nID);
    nID = 0;
    pHolder = nullptr;
    return true;
}
