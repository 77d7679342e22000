#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include "Common/Logging/DynamicLog.h"

#include <Gantry/Identities.h>
#include <GantryPlatform/Multiprocessing.h>

#include <cstring>

namespace {

// The identities the manager answers, IUnknown first, then its levels from the base up.
const _GUID* const kAnsweredIdentities[] = {
    &IID_IUnknown,
    &IID_ResourceManagerGL,
    &IID_ResourceManagerGL2,
    &IID_ResourceManagerGL3,
    &IID_ResourceManagerGLExternalContext,
    &IID_ResourceManagerGLCreateTextureEx,
};

// The count is an unsigned 32-bit value changed by the platform's signed atomics;
// signed and unsigned forms of one type may alias.
SInt32* AtomicView(uint32_t* value) {
    return reinterpret_cast<SInt32*>(value);
}

TextureParams EmptyTextureParams() {
    TextureParams params;
    std::memset(&params, 0, sizeof(params));
    return params;
}

} // namespace

// Runs during the library's static construction: reads the dynamic-log switch and
// logs nothing.
ResourceManagerGL::ResourceManagerGL() : nRefCount(0), bShutDown(false) {
    InitLogs();
}

ResourceManagerGL::~ResourceManagerGL() {
    ShutDown();
}

void ResourceManagerGL::ShutDown() {
    if (bShutDown) return;
    bShutDown = true;
}

// ---- IUnknown

HRESULT ResourceManagerGL::QueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_NOINTERFACE;
    for (const _GUID* identity : kAnsweredIdentities) {
        if (iid == *identity) {
            *out = static_cast<IResourceManagerGLCreateTextureEx*>(this);
            AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

unsigned long ResourceManagerGL::AddRef() {
    // Unsigned arithmetic: a count at the top of the range wraps instead of overflowing.
    return static_cast<uint32_t>(IncrementAtomic(AtomicView(&nRefCount))) + 1u;
}

unsigned long ResourceManagerGL::Release() {
    if (DecrementAtomic(AtomicView(&nRefCount)) == 1) {
        Free();
        return 0;
    }
    // Read after the decrement; may already include other threads' changes.
    return __atomic_load_n(&nRefCount, __ATOMIC_SEQ_CST);
}

// ---- IResourceManagerGL

IGLContext* ResourceManagerGL::GetSharedContext(GLContext) {
    return nullptr;
}

void ResourceManagerGL::ReleaseSharedContext(IGLContext*) {}

bool ResourceManagerGL::SetRenderTarget(IGLContext*, const TextureParams*, unsigned long, bool, bool) {
    return false;
}

bool ResourceManagerGL::DumpMultisampledRT(IGLContext*, const TextureParams*) {
    return false;
}

bool ResourceManagerGL::DumpTexture(IGLContext*, const TextureParams&, int, int, int, void*) {
    return false;
}

IGLTexture2* ResourceManagerGL::WrapExternalTexture(IGLContext*, unsigned int) {
    return nullptr;
}

TextureParams ResourceManagerGL::CreateTexture(IGLContext* context, const char* name, int width, int height,
                                               PixelFormat format, void* data, int stride, bool callerFlag1,
                                               bool* pbNeedInit) {
    IResourceManagerGLCreateTextureEx* self = this;
    return self->CreateTexture(context, name, width, height, format, data, stride, callerFlag1, false,
                               pbNeedInit);
}

IGLBuffer2* ResourceManagerGL::CreateBuffer(IGLContext*, const char*, int, unsigned int, void*, bool*) {
    return nullptr;
}

IGLQueryObject* ResourceManagerGL::CreateQueryObject(IGLContext*, const char*, bool*) {
    return nullptr;
}

IGLShader* ResourceManagerGL::CreateShader(IGLContext*, const char*, const char*, const char*, int, int, int,
                                           int, int, int, long long, long long, long long, char*, int) {
    return nullptr;
}

bool ResourceManagerGL::FreeBuffer(IGLBuffer*) {
    return true;
}

void ResourceManagerGL::FreeTexture(TextureParams& texture) {
    texture = EmptyTextureParams();
}

bool ResourceManagerGL::FreeQuery(IGLQueryObject*) {
    return true;
}

bool ResourceManagerGL::FreeShader(IGLShader*) {
    return true;
}

void ResourceManagerGL::Free() {}

// ---- IResourceManagerGL2

void ResourceManagerGL::ClearUnusedResourcesFromCache(IGLContext*, unsigned int) {}

// ---- IResourceManagerGL3

bool ResourceManagerGL::DumpTextureToPlanes(IGLContext*, const TextureParams&, int, int, int, void*, void*,
                                            void*, void*) {
    return false;
}

// ---- IResourceManagerGLExternalContext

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

int ResourceManagerGL::LockByContext(GLContext) {
    return kMPInvalidIDErr;
}

int ResourceManagerGL::UnlockByContext(GLContext) {
    return kMPInvalidIDErr;
}

// ---- IResourceManagerGLCreateTextureEx

TextureParams ResourceManagerGL::CreateTexture(IGLContext*, const char*, int, int, PixelFormat, void*, int,
                                               bool, bool, bool*) {
    return EmptyTextureParams();
}

TextureParams ResourceManagerGL::CreateTexture(IGLContext* context, const char* name, FrameParams* frame,
                                               bool* pbNeedInit) {
    if (!frame) return EmptyTextureParams();
    IResourceManagerGLCreateTextureEx* self = this;
    return self->CreateTexture(context, name, frame->nWidth, frame->nHeight, frame->eFormat, frame->pData,
                               frame->nStride, frame->bCallerFlag1, frame->bCallerFlag2, pbNeedInit);
}
