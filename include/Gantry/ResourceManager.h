// The resource manager's interface levels. Each level derives from the one before and
// adds its operations at the end; the one manager object serves every level.
//
// The manager owns every context wrapper and GL object wrapper it hands out: callers
// give them back through the Free* and Release*Context operations, never by Release.
// Context arguments must be wrappers handed out by this manager; cache names may be
// null (taken as the empty name); pbNeedInit may be null.
#ifndef GANTRY_RESOURCEMANAGER_H
#define GANTRY_RESOURCEMANAGER_H

#include "GLContext.h"
#include "IGLBuffer.h"
#include "IGLQueryObject.h"
#include "IGLShader.h"
#include "IGLTexture.h"
#include "Records.h"
#include "Unknown.h"

class IResourceManagerGL : public IUnknown {
public:
    // A wrapper of the manager's context shared with hostContext, or of a private
    // context when hostContext is null.
    virtual IGLContext* GetSharedContext(GLContext hostContext) = 0;
    virtual void ReleaseSharedContext(IGLContext* context) = 0;
    virtual bool SetRenderTarget(IGLContext* context, const TextureParams* target, unsigned long samples,
                                 bool depth, bool readBinding) = 0;
    virtual bool DumpMultisampledRT(IGLContext* context, const TextureParams* texture) = 0;
    virtual bool DumpTexture(IGLContext* context, const TextureParams& texture, int width, int height,
                             int stride, void* data) = 0;
    virtual IGLTexture2* WrapExternalTexture(IGLContext* context, unsigned int textureName) = 0;
    virtual TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                        PixelFormat format, void* data, int stride, bool callerFlag1,
                                        bool* pbNeedInit) = 0;
    virtual IGLBuffer2* CreateBuffer(IGLContext* context, const char* name, int size, unsigned int usage,
                                     void* data, bool* pbNeedInit) = 0;
    virtual IGLQueryObject* CreateQueryObject(IGLContext* context, const char* name, bool* pbNeedInit) = 0;
    virtual IGLShader* CreateShader(IGLContext* context, const char* vertexSource, const char* fragmentSource,
                                    const char* geometrySource, int vertexLength, int fragmentLength,
                                    int geometryLength, int vertexDecodedLength, int fragmentDecodedLength,
                                    int geometryDecodedLength, long long vertexCheck, long long fragmentCheck,
                                    long long geometryCheck, char* unusedText, int unusedValue) = 0;
    virtual bool FreeBuffer(IGLBuffer* buffer) = 0;
    // Hands the texture back and clears the record.
    virtual void FreeTexture(TextureParams& texture) = 0;
    virtual bool FreeQuery(IGLQueryObject* query) = 0;
    virtual bool FreeShader(IGLShader* shader) = 0;
    // Frees every idle pooled object and every context not in use.
    virtual void Free() = 0;
};

class IResourceManagerGL2 : public IResourceManagerGL {
public:
    virtual void ClearUnusedResourcesFromCache(IGLContext* context, unsigned int flags) = 0;
};

class IResourceManagerGL3 : public IResourceManagerGL2 {
public:
    virtual bool DumpTextureToPlanes(IGLContext* context, const TextureParams& texture, int width, int height,
                                     int stride, void* red, void* green, void* blue, void* alpha) = 0;
};

class IResourceManagerGLExternalContext : public IResourceManagerGL3 {
public:
    // The host brackets its own use of its context with these two.
    virtual bool StartUsingExternalContext(GLContext context) = 0;
    virtual bool FinishUsingExternalContext(GLContext context) = 0;
    // Borrows the host's context with its GL state saved, and gives it back restored.
    virtual IGLContext* GetExternalContext(GLContext context) = 0;
    virtual void ReleaseExternalContext(IGLContext* context) = 0;
    // Per-context lock; the platform status of entering or leaving it (0 on success).
    virtual int LockByContext(GLContext context) = 0;
    virtual int UnlockByContext(GLContext context) = 0;
};

class IResourceManagerGLCreateTextureEx : public IResourceManagerGLExternalContext {
public:
    // Keeps the first level's CreateTexture visible beside the overloads below.
    using IResourceManagerGL::CreateTexture;

    virtual TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                        PixelFormat format, void* data, int stride, bool callerFlag1,
                                        bool callerFlag2, bool* pbNeedInit) = 0;
    virtual TextureParams CreateTexture(IGLContext* context, const char* name, FrameParams* frame,
                                        bool* pbNeedInit) = 0;
};

#endif
