// Buffer object for vertex data and pixel transfers.
//
// Ownership: the resource manager owns the wrapper and deletes the GL buffer in Free.
// Threads: used only on the thread that has its holder's context current; a mapped
// buffer's memory may be filled from any thread until Unmap.
// Guarantees: Map, Unmap, SubData and GetSubData act only on a buffer that the holder's
// shadow shows bound on the target given to Bind; otherwise they refuse without a GL
// call. Bound and mapped ranges are checked before GL sees them.
#pragma once

#include <Gantry/IGLBuffer.h>

#include "Common/OpenGLHelpers/GLResource.h"

class GLBuffer : public IGLBuffer2, public GLResource {
public:
    GLBuffer();
    ~GLBuffer() override;

    // IUnknown: answers IID_IUnknown, IID_GLBuffer and IID_GLBuffer2; counts nothing.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // IGLBuffer
    bool Bind(unsigned int target) override;
    bool UnBind() override;
    bool SubData(long long offset, long long size, const void* data) override;
    bool GetSubData(long long offset, long long size, void* data) override;
    void* Map(bool read, bool write) override;
    bool Unmap() override;
    unsigned int UsageHint() override;
    long long Size() override;
    bool isValid() override;

    // IGLBuffer2
    unsigned int getBufferID() override;

    bool Free() override;
    // UnBind without the check that the context is current here, for the manager and
    // Free, which run with it current.
    bool ReleaseBinding();

    // Creates the buffer with size bytes of storage (data may be null). Leaves the
    // GL_ARRAY_BUFFER binding as it was. False without buffer objects or when the
    // storage could not be allocated.
    bool Init(GLContextHolder* holder, unsigned int usage, unsigned int size, void* data);

    unsigned int GetTarget() const { return nTarget; }
    bool IsMapped() const { return bMapped; }

private:
    bool IsBoundOnTarget();
    bool RangeAccepted(long long offset, long long size, const void* data);

    unsigned int nUsage;
    long long nSize;
    unsigned int nTarget;
    bool bMapped;
};
