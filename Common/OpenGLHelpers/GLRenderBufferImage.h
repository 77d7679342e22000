// Render buffer (colour or depth, optionally multisampled) that the resource manager
// attaches to framebuffers for render targets.
//
// Ownership: the resource manager owns the wrapper; Free deletes the render buffer
// without detaching it from framebuffers (the manager detaches first).
// Threads: used only on the thread that has its holder's context current.
// The render buffer binding is not shadowed; Init leaves it on the new buffer.
#pragma once

#include "Common/OpenGLHelpers/GLResource.h"

class GLRenderBufferImage : public GLResource {
public:
    GLRenderBufferImage();
    ~GLRenderBufferImage() override;

    // samples 0 makes a single-sampled buffer; any other count needs multisampled
    // framebuffers. False when the storage could not be allocated.
    bool Init(GLContextHolder* holder, unsigned int internalFormat, int width, int height, int samples);
    // Memory in KiB (computed in 64 bits, saturated to the int range).
    int GetUsingMemorySize();
    bool Free() override;

    unsigned int InternalFormat() const { return nInternalFormat; }
    int Width() const { return nWidth; }
    int Height() const { return nHeight; }
    int Samples() const { return nSamples; }

private:
    unsigned int nInternalFormat;
    int nWidth;
    int nHeight;
    int nSamples;
};
