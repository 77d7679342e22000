// ResourceManagerGL: the process-wide manager behind the five resource-manager
// interface levels.
//
// Ownership: one static instance (g_ResourceManager) lives as long as the library. It
// owns every context wrapper and GL object wrapper it hands out; callers give them back
// through the Free* and Release*Context operations, never by Release.
// Threads: any thread may call any operation. The reference count changes atomically
// without a lock; the fall to 0 is decided from the decrement's own result, so exactly
// one Release runs Free for each fall to 0. The object is never destroyed by Release
// and stays usable afterwards.
// Unload: ShutDown does the work of destruction once; the library's unload guard calls
// it while the logger is still alive, and the destructor then finds nothing left to do.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RESOURCEMANAGERGL_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RESOURCEMANAGERGL_H

#include <stdint.h>

#include <Gantry/ResourceManager.h>

class ResourceManagerGL : public IResourceManagerGLCreateTextureEx {
public:
    ResourceManagerGL();
    ~ResourceManagerGL() override;
    ResourceManagerGL(const ResourceManagerGL&) = delete;
    ResourceManagerGL& operator=(const ResourceManagerGL&) = delete;

    // ---- IUnknown
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // ---- IResourceManagerGL
    IGLContext* GetSharedContext(GLContext hostContext) override;
    void ReleaseSharedContext(IGLContext* context) override;
    bool SetRenderTarget(IGLContext* context, const TextureParams* target, unsigned long samples, bool depth,
                         bool readBinding) override;
    bool DumpMultisampledRT(IGLContext* context, const TextureParams* texture) override;
    bool DumpTexture(IGLContext* context, const TextureParams& texture, int width, int height, int stride,
                     void* data) override;
    IGLTexture2* WrapExternalTexture(IGLContext* context, unsigned int textureName) override;
    TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                PixelFormat format, void* data, int stride, bool callerFlag1,
                                bool* pbNeedInit) override;
    IGLBuffer2* CreateBuffer(IGLContext* context, const char* name, int size, unsigned int usage, void* data,
                             bool* pbNeedInit) override;
    IGLQueryObject* CreateQueryObject(IGLContext* context, const char* name, bool* pbNeedInit) override;
    IGLShader* CreateShader(IGLContext* context, const char* vertexSource, const char* fragmentSource,
                            const char* geometrySource, int vertexLength, int fragmentLength,
                            int geometryLength, int vertexDecodedLength, int fragmentDecodedLength,
                            int geometryDecodedLength, long long vertexCheck, long long fragmentCheck,
                            long long geometryCheck, char* unusedText, int unusedValue) override;
    bool FreeBuffer(IGLBuffer* buffer) override;
    void FreeTexture(TextureParams& texture) override;
    bool FreeQuery(IGLQueryObject* query) override;
    bool FreeShader(IGLShader* shader) override;
    void Free() override;

    // ---- IResourceManagerGL2
    void ClearUnusedResourcesFromCache(IGLContext* context, unsigned int flags) override;

    // ---- IResourceManagerGL3
    bool DumpTextureToPlanes(IGLContext* context, const TextureParams& texture, int width, int height,
                             int stride, void* red, void* green, void* blue, void* alpha) override;

    // ---- IResourceManagerGLExternalContext
    bool StartUsingExternalContext(GLContext context) override;
    bool FinishUsingExternalContext(GLContext context) override;
    IGLContext* GetExternalContext(GLContext context) override;
    void ReleaseExternalContext(IGLContext* context) override;
    int LockByContext(GLContext context) override;
    int UnlockByContext(GLContext context) override;

    // ---- IResourceManagerGLCreateTextureEx
    TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                PixelFormat format, void* data, int stride, bool callerFlag1,
                                bool callerFlag2, bool* pbNeedInit) override;
    TextureParams CreateTexture(IGLContext* context, const char* name, FrameParams* frame,
                                bool* pbNeedInit) override;

    // The work of destruction, done once; later calls do nothing.
    void ShutDown();

protected:
    // Changed only through IncrementAtomic / DecrementAtomic.
    uint32_t nRefCount;
    bool bShutDown;
};

#endif
