// Buffer wrappers handed out by the resource manager, which owns them; a buffer goes
// back through FreeBuffer, never through Release.
#ifndef GANTRY_IGLBUFFER_H
#define GANTRY_IGLBUFFER_H

#include "Unknown.h"

class IGLBuffer : public IUnknown {
public:
    virtual bool Bind(unsigned int target) = 0;
    virtual bool UnBind() = 0;
    virtual bool SubData(long long offset, long long size, const void* data) = 0;
    virtual bool GetSubData(long long offset, long long size, void* data) = 0;
    virtual void* Map(bool read, bool write) = 0;
    virtual bool Unmap() = 0;
    virtual unsigned int UsageHint() = 0;
    virtual long long Size() = 0;
    virtual bool isValid() = 0;
};

class IGLBuffer2 : public IGLBuffer {
public:
    virtual unsigned int getBufferID() = 0;
};

#endif
