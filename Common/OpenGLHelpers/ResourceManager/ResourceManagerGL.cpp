#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <Gantry/Identities.h>
#include <GantryPlatform/Multiprocessing.h>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "Gantry/InterfaceTable.h"

namespace {

// The count is an unsigned 32-bit value changed by the platform's signed atomics;
// signed and unsigned forms of one type may alias.
SInt32* AtomicView(uint32_t* value) {
    return reinterpret_cast<SInt32*>(value);
}

} // namespace

ResourceManagerGL::ResourceManagerGL()
    : pManagerLock(new CCritSect), nRefCount(0), nMaxCacheSize(-1), nCurrentCacheSize(0),
      bDynamicLogWarningShown(false) {
    pManagerLock->SetGate(&gate);
    InitLogs();
}

ResourceManagerGL::~ResourceManagerGL() {
    ShutDown();
}

void ResourceManagerGL::ShutDown() {
    if (!pManagerLock) return;
    Free();
    {
        CCritSectHolder lock(pManagerLock);
        // What Free had to leave (still handed out, or of a context in use) can never be
        // handed back once the manager is gone: only the wrappers' memory goes. No GL
        // call is made and no context is destroyed, since their users may still hold them.
        auto dropWrappers = [](auto& pool) {
            for (auto& record : pool)
                delete record.pObject;
            pool.clear();
        };
        dropWrappers(vRenderBuffers);
        dropWrappers(vBuffers);
        dropWrappers(vTextures);
        dropWrappers(vFBOs);
        dropWrappers(vShaders);
        dropWrappers(vQueries);
        nCurrentCacheSize = 0;
        auto dropHolders = [](auto& states) {
            for (auto& state : states)
                delete state.pHolder;
            states.clear();
        };
        dropHolders(vContexts);
        dropHolders(vSharedContexts);
        dropHolders(vExternalContexts);
        for (GLContextHolder* holder : vRetiredHolders)
            delete holder;
        vRetiredHolders.clear();
        for (GLTexture* texture : vWrappedTextures)
            delete texture;
        vWrappedTextures.clear();
        keyLocks.Clear();
        std::lock_guard<std::mutex> mapLock(mapContextLocksMutex);
        for (auto& entry : mapContextLocks)
            DestroyCritSect(entry);
        mapContextLocks.clear();
    }
    delete pManagerLock;
    pManagerLock = nullptr;
}

// ---- IUnknown

HRESULT ResourceManagerGL::QueryInterface(const _GUID& iid, void** out) {
    // Every level answers with the most derived one, so each hands out the same pointer.
    return AnswerFromInterfaceTable(static_cast<IResourceManagerGLCreateTextureEx*>(this),
                                    {&IID_ResourceManagerGL, &IID_ResourceManagerGL2, &IID_ResourceManagerGL3,
                                     &IID_ResourceManagerGLExternalContext,
                                     &IID_ResourceManagerGLCreateTextureEx},
                                    iid, out);
}

unsigned long ResourceManagerGL::AddRef() {
    // Unsigned arithmetic: a count at the top of the range wraps instead of overflowing.
    return static_cast<uint32_t>(IncrementAtomic(AtomicView(&nRefCount))) + 1u;
}

unsigned long ResourceManagerGL::Release() {
    // The count never goes below 0: a Release more than referenced changes nothing, so
    // the next fall from 1 to 0 still runs the last-reference clean-up.
    uint32_t count = __atomic_load_n(&nRefCount, __ATOMIC_SEQ_CST);
    do {
        if (count == 0) return 0;
    } while (!__atomic_compare_exchange_n(&nRefCount, &count, count - 1, false, __ATOMIC_SEQ_CST,
                                          __ATOMIC_SEQ_CST));
    if (count == 1) {
        IResourceManagerGL* self = this;
        self->Free();
        return 0;
    }
    return count - 1;
}
