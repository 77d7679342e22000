// The clearing machinery: one loop that walks a pool under a strategy, the eviction pass
// run by every creation and hand-back, the public clearing of the cache, and shutdown.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/CGL.h>

#include <EGL/egl.h>

#include <algorithm>
#include <cinttypes>
#include <type_traits>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"

namespace {

// The count is changed atomically by other threads; read it the same way.
int32_t ReferenceCount(const uint32_t& count) {
    return static_cast<int32_t>(__atomic_load_n(&count, __ATOMIC_SEQ_CST));
}

} // namespace

void ResourceManagerGL::ClearResources(const ClearData& data, BaseClearResourceStrategy* strategy,
                                       unsigned int mask) {
    if (!strategy) return;
    if (mask & RESOURCE_RENDER_BUFFERS) ClearResourceByStrategy(data, strategy, vRenderBuffers);
    if (mask & RESOURCE_BUFFERS) ClearResourceByStrategy(data, strategy, vBuffers);
    if (mask & RESOURCE_TEXTURES) ClearResourceByStrategy(data, strategy, vTextures);
    if (mask & RESOURCE_FBOS) ClearResourceByStrategy(data, strategy, vFBOs);
    if (mask & RESOURCE_SHADERS) ClearResourceByStrategy(data, strategy, vShaders);
    if (mask & RESOURCE_QUERIES) ClearResourceByStrategy(data, strategy, vQueries);
}

template <class T>
void ResourceManagerGL::ClearResourceByStrategy(const ClearData& data, BaseClearResourceStrategy* strategy,
                                                std::vector<T>& pool) {
    // Nothing to walk: the strategy would see no record, and the pass runs on every
    // creation and hand-back, so an empty pool costs nothing (not even a clock read).
    if (pool.empty()) return;
    GLLogger log(&g_GlobalLogger, "ClearResourceByStrategy");
    CCritSectHolder lock(pManagerLock);

    // The walk starts from the context really current on this thread, whoever the pass
    // runs for: a record is freed only with its own context current. A context the host
    // made current through EGL without a wrapper could not be made current again at the
    // end, so then the walk switches nowhere. Asked only once a record is to go: most
    // passes free nothing, and asking EGL is not free.
    bool started = false;
    GLContext startContext{nullptr};
    GLContext currentContext{nullptr};
    ClearData walk = data;

    strategy->StartClear();
    int i = strategy->GetStartIndex(pool.size());
    while (strategy->CanMakeNextStep(i, pool.size())) {
        T& record = pool[static_cast<size_t>(i)];
        if (strategy->NeedClearResource(record)) {
            const void* object = record.pObject;
            if (!started) {
                started = true;
                startContext = GLContext{CGLGetCurrentContext()};
                currentContext = startContext;
                walk.bMaySwitch = startContext.cglContext || eglGetCurrentContext() == EGL_NO_CONTEXT;
            }
            if (ClearOneResourceType(currentContext, record, walk)) {
                IndexOf<T>().Erase(pool, static_cast<size_t>(i), object);
                i = strategy->ChangeIndexAfterErase(i);
            } else {
                LOG_WARNING_MSG(log, "Cannot release resoure by %s", strategy->GetName());
            }
        }
        i = strategy->LoopIncrement(i);
    }

    if (currentContext != startContext) {
        if (CGLSetCurrentContext(startContext.cglContext) != kCGLNoError)
            LOG_ERROR_MSG(log, "Cannot make the starting context 0x%" PRIxPTR " current again",
                          reinterpret_cast<uintptr_t>(startContext.cglContext));
        // The manager's entry points and flags must be those of the context current now.
        if (data.pHolder && data.pHolder->GetContext() == startContext)
            RefreshCaps(data.pHolder);
        else if (startContext.cglContext)
            ManagerCaps().Update(nullptr);
    }
}

template <class T>
bool ResourceManagerGL::ClearOneResourceType(GLContext& currentContext, T& record, ClearData data) {
    if (record.bOrphaned && !IsLiveContext(record.context)) {
        // Its context is gone: the GL object went with it, or lives on in a share group
        // that no context of ours reaches. Only the wrapper is left to delete.
        SubtractFromCacheSize(record.nResourceSize);
        delete record.pObject;
        record.pObject = nullptr;
        return true;
    }
    // An orphan whose host context lives on is no longer lent to the library: it is freed
    // only where that context is current already, else at the context's next use.
    if (!record.bOrphaned && data.bMaySwitch && record.context != currentContext &&
        !IsContextUsing(record.context)) {
        CGLSetCurrentContext(record.context.cglContext);
        // Only a switch that took counts: freeing in whatever context stayed current
        // would delete that context's object of the same GL name.
        currentContext = GLContext{CGLGetCurrentContext()};
    }
    if (record.context == currentContext && record.pObject) {
        FreeAndDeleteResource(record);
        return true;
    }
    if (g_bTurnOnDynamicLog) {
        GLLogger log(&g_GlobalLogger, "ClearOneResourceType");
        LOG_WARNING_MSG(log,
                        "Cannot clear resource. Maybe master context %" PRIxPTR
                        " is using in another thread (size %d KB)",
                        reinterpret_cast<uintptr_t>(record.context.cglContext),
                        static_cast<int>(record.nResourceSize));
    }
    return false;
}

template <class T> void ResourceManagerGL::AgeWalk(const ClearData& data, std::vector<T>& pool) {
    if constexpr (std::is_same<T, TextureData>::value) FoldHotIdleTimes();
    if (pool.empty()) return;
    // Skipped when no idle record can be older than the limit: the walk would free nothing.
    PoolIndex<T>& index = IndexOf<T>();
    const uint64_t now = OperationTime();
    if (index.NoneIdleLongerThan(pool, now, ClearResourceByTimeStrategy::kMaxIdleTime)) return;
    ClearResourceByTimeStrategy byTime(OperationTime32());
    ClearResourceByStrategy(data, &byTime, pool);
    index.RecountIdle(pool, now, OperationTime32());
}

void ResourceManagerGL::ClearUnusedResources(GLContextHolder* holder) {
    ClearData data;
    data.pHolder = holder;
    if (CacheIsFull()) {
        PrintMemoryInfo();
        ClearUnusedResourceMRUStrategy mru(this);
        ClearResources(data, &mru, kEvictionMask);
    }
    // The age walk over the eviction pools, in the order of the mask.
    AgeWalk(data, vRenderBuffers);
    AgeWalk(data, vBuffers);
    AgeWalk(data, vTextures);
    AgeWalk(data, vFBOs);

    // The free-memory query is a GL call: only in the holder's context, current here (and
    // only asked where the context can answer at all).
    int freeMemory = 0;
    const bool canAsk = holder && (holder->bNVX_gpu_memory_info || holder->bATI_meminfo);
    if (canAsk && IsCurrentOnCallingThread(holder->GetContext()) && holder->GetMemoryInfo(freeMemory) &&
        freeMemory < kLowFreeMemory) {
        PrintMemoryInfo();
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
    }
}

void ResourceManagerGL::ClearUnusedResourcesFromCache(IGLContext* context, unsigned int flags) {
    // Only the library's own wrappers are cleared on; without one there is nothing to do.
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = KnownHolder(context, "ClearUnusedResourcesFromCache");
    if (!holder) return;
    GLLogger log(&g_GlobalLogger, "ClearUnusedResourcesFromCache", holder->GetContext());
    RefreshCaps(holder);

    unsigned int mask = 0;
    if (flags & CACHE_TEXTURES) mask |= RESOURCE_TEXTURES;
    if (flags & CACHE_RENDER_BUFFERS) mask |= RESOURCE_RENDER_BUFFERS;
    if (flags & CACHE_BUFFERS) mask |= RESOURCE_BUFFERS;
    ClearData data;
    data.pHolder = holder;
    FinalClearAllResourceStrategy strategy;
    ClearResources(data, &strategy, mask);
}

void ResourceManagerGL::Free() {
    if (!pManagerLock) return;
    CCritSectHolder lock(pManagerLock);
    if (!vExternalContexts.empty() && ReferenceCount(nRefCount) <= 0) {
        GLLogger log(&g_GlobalLogger, "Free");
        LOG_ERROR_MSG(log, "External context is not empty in release of ResourceManager from destructor. We "
                           "have memory leaks. We cannot release his resources");
    }
    FreeResourcesInnerMethod(ClearData());
}

void ResourceManagerGL::FreeResourcesInnerMethod(const ClearData& data) {
    if (!vContexts.empty() || !vSharedContexts.empty()) {
        FinalClearAllResourceStrategy strategy;
        ClearResources(data, &strategy, kAllResourcesMask);

        for (const ContextState& state : vContexts)
            DestroyContext(state);
        for (const SharedContextState& state : vSharedContexts)
            DestroyContext(state);
        vContexts.erase(std::remove_if(vContexts.begin(), vContexts.end(), RemoveFreeContext),
                        vContexts.end());
        vSharedContexts.erase(
            std::remove_if(vSharedContexts.begin(), vSharedContexts.end(), RemoveFreeContext),
            vSharedContexts.end());

        if (ReferenceCount(nRefCount) > 0) return;
        std::lock_guard<std::mutex> mapLock(mapContextLocksMutex);
        for (auto& entry : mapContextLocks)
            DestroyCritSect(entry);
        mapContextLocks.clear();
    }
    if (ReferenceCount(nRefCount) > 0) return;
    if (!vContexts.empty() || !vSharedContexts.empty()) {
        GLLogger log(&g_GlobalLogger, "FreeResourcesInnerMethod");
        LOG_ERROR_MSG(log, "We did not destroy all contexts.");
    }
}

void ResourceManagerGL::SafeFreeResources(const ClearData& data) {
    FreeResourcesInnerMethod(data);
}

void ResourceManagerGL::LogCrashFreeResources() {
    GLLogger log(&g_GlobalLogger, "LogCrashFreeResources");
    LOG_ERROR_MSG(log, "Crash on free resoucres");
}
