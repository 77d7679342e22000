// A GL context wrapper handed out by the resource manager. It shadows the bindings it
// changes, so effects bind shaders and buffers through it. The manager owns it; it is
// given back through ReleaseSharedContext or ReleaseExternalContext.
#ifndef GANTRY_GLCONTEXT_H
#define GANTRY_GLCONTEXT_H

#include "ARBHelperFields.h"
#include "IGLBuffer.h"
#include "IGLShader.h"
#include "Records.h"
#include "Unknown.h"

class IGLContext : public IUnknown {
public:
    virtual GLContext* Context() = 0;
    virtual bool MakeCurrent() = 0;
    // The capability record of this context.
    virtual ARBHelperFields* ARB() = 0;
    virtual bool GetIntegerv(unsigned int pname, int* values, unsigned int count) = 0;
    virtual bool GetFloatv(unsigned int pname, float* values, unsigned int count) = 0;
    virtual bool Enable(unsigned int capability) = 0;
    virtual bool Disable(unsigned int capability) = 0;
    virtual bool BlendColor(float red, float green, float blue, float alpha) = 0;
    virtual bool BlendEquationSeparate(unsigned int modeRGB, unsigned int modeAlpha) = 0;
    virtual bool BlendFuncSeparate(unsigned int srcRGB, unsigned int dstRGB, unsigned int srcAlpha,
                                   unsigned int dstAlpha) = 0;
    virtual bool BindShader(IGLShader* shader) = 0;
    virtual bool BindBuffer(unsigned int target, IGLBuffer* buffer) = 0;
    // Free video memory in kilobytes; false (argument untouched) when GL cannot tell.
    virtual bool GetMemoryInfo(int& kilobytes) = 0;
};

#endif
