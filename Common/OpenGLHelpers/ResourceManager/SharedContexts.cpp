// The manager's own contexts (private and shared with a host context), the cache budget
// fixed by the first initialised context, per-context locks and context switching.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Displays.h>

#include <algorithm>
#include <cinttypes>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLTexture.h"

namespace {

// Single-precision arithmetic, truncated toward zero, as the budget has always been
// computed.
int ScaleKilobytes(int kilobytes, float factor) {
    return static_cast<int>(static_cast<float>(kilobytes) * factor);
}

uintptr_t PointerValue(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

} // namespace

GLContext ResourceManagerGL::SharedContextFromCurContext(const GLContextHolder* holder) {
    return holder ? holder->GetContext() : GLContext{nullptr};
}

void ResourceManagerGL::RefreshCaps(const GLContextHolder* holder) {
    if (holder) static_cast<ARBHelperFields&>(*this) = static_cast<const ARBHelperFields&>(*holder);
}

IGLContext* ResourceManagerGL::GetSharedContext(GLContext hostContext) {
    CCritSectHolder lock(pManagerLock);
    GLLogger log(&g_GlobalLogger, "GetSharedContext");

    BaseContextState* found = nullptr;
    if (!hostContext.cglContext) {
        // A private context goes to one thread at a time. One that is free in the list but
        // still current on another thread (its last user kept it current) is passed over:
        // making it current here is the test, so the caller gets it current.
        for (ContextState& state : vContexts) {
            if (state.IsUsing() || !state.pHolder) continue;
            const CGLContextObj candidate = state.pHolder->GetContext().cglContext;
            if (candidate && CGLSetCurrentContext(candidate) != kCGLNoError) continue;
            found = &state;
            break;
        }
    } else {
        auto it =
            std::find_if(vSharedContexts.begin(), vSharedContexts.end(), FindSharedContext(hostContext));
        if (it != vSharedContexts.end()) found = &*it;
    }
    if (found) {
        found->bUsing = true;
        return found->pHolder;
    }

    CGLPixelFormatObj pixelFormat = nullptr;
    bool ownsPixelFormat = false;
    if (hostContext.cglContext) {
        pixelFormat = CGLGetPixelFormat(hostContext.cglContext);
    } else {
        const CGLPixelFormatAttribute attributes[] = {
            kCGLPFADisplayMask,
            static_cast<CGLPixelFormatAttribute>(CGDisplayIDToOpenGLDisplayMask(CGMainDisplayID())),
            kCGLPFANoRecovery,
            kCGLPFAAccelerated,
            kCGLPFADoubleBuffer,
            kCGLPFAAlphaSize,
            8,
            kCGLPFAStencilSize,
            8,
            kCGLPFADepthSize,
            32,
            0};
        int count = 0;
        const CGLError error = CGLChoosePixelFormat(attributes, &pixelFormat, &count);
        ownsPixelFormat = pixelFormat != nullptr;
        LOG_INFO_MSG(log, "Create new pixel format %p err=%d numPixelFormats=%d",
                     static_cast<void*>(pixelFormat), error, count);
    }

    CGLContextObj context = nullptr;
    const CGLError error = CGLCreateContext(pixelFormat, hostContext.cglContext, &context);
    LOG_INFO_MSG(log, "Create new context %p shared to %p err=%d", static_cast<void*>(context),
                 static_cast<void*>(hostContext.cglContext), error);
    // The context keeps its own reference to the format.
    if (ownsPixelFormat) CGLReleasePixelFormat(pixelFormat);

    GLContextHolder* holder = new GLContextHolder;
    holder->Attach(GLContext{context});
    if (hostContext.cglContext)
        vSharedContexts.push_back(SharedContextState(holder, true, hostContext));
    else
        vContexts.push_back(ContextState(holder, true));

    InitContextHolder(holder, false);
    CheckGLErrors();
    return holder;
}

void ResourceManagerGL::ReleaseSharedContext(IGLContext* context) {
    CCritSectHolder lock(pManagerLock);
    // The wrapper is looked up before anything follows it: a stale pointer (a wrapper that
    // Free already destroyed), a null or a foreign one is only logged.
    bool external = false;
    BaseContextState* state = FindContextState(context, &external);
    if (!state) {
        GLLogger log(&g_GlobalLogger, "ReleaseSharedContext");
        LOG_INFO_MSG(log, "Context was not released");
        return;
    }
    GLContextHolder* holder = state->pHolder;
    GLLogger log(&g_GlobalLogger, "ReleaseSharedContext", holder->GetContext());

    // The framebuffers bound in the context are detached and handed back only with the
    // context current here: elsewhere the GL calls would reach another context, and a
    // framebuffer still bound in its context must not be handed out again.
    if (IsCurrentOnCallingThread(holder->GetContext())) {
        GLFrameBufferObject* draw = nullptr;
        GLFrameBufferObject* read = nullptr;
        if (holder->bEXT_framebuffer_blit) {
            draw = holder->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
            read = holder->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT);
            FreeFBOAttachments(holder, draw);
            if (read != draw) FreeFBOAttachments(holder, read);
        } else {
            draw = holder->GetFramebuffer(GL_FRAMEBUFFER_EXT);
        }
        holder->BindFramebuffer(GL_FRAMEBUFFER_EXT, nullptr);
        FreeFBO(holder, draw);
        if (read != draw) FreeFBO(holder, read);
        // The context goes back current on no thread, so that the next caller (on any
        // thread) can make it current. A host's context is the host's to switch: its
        // borrowing gives the thread its previous context back.
        if (!external) CGLSetCurrentContext(nullptr);
    }
    // A host's context stays in use until the finish that ends its use.
    if (!external) state->bUsing = false;
}

bool ResourceManagerGL::InitContextHolder(GLContextHolder* holder, bool external) {
    if (!holder) return false;
    const bool initialized = holder->Initialize(external);
    if (initialized && nMaxCacheSize < 0) InitCacheSize(holder);
    return initialized;
}

void ResourceManagerGL::InitCacheSize(GLContextHolder* holder) {
    CCritSectHolder lock(pManagerLock);
    if (!holder) return;
    GLLogger log(&g_GlobalLogger, "InitCacheSize");

    int freeMemory = -1;
    if (holder->GetMemoryInfo(freeMemory)) nMaxCacheSize = ScaleKilobytes(freeMemory, 0.3f);
    LOG_INFO_MSG(log, "FreeMemory is %d KB, cache size is %d KB", freeMemory, nMaxCacheSize);

    const int totalMemory = holder->GetTotalVideoMemory();
    if (nMaxCacheSize < 0 && totalMemory > 0) nMaxCacheSize = ScaleKilobytes(totalMemory, 0.25f);
    LOG_INFO_MSG(log, "TotalMemory is %d KB, cache size is %d KB", totalMemory, nMaxCacheSize);

    if (nMaxCacheSize < 0) nMaxCacheSize = kDefaultCacheSize;
    LOG_INFO_MSG(log, "Cache size is %d KB", nMaxCacheSize);
}

int ResourceManagerGL::LockByContext(GLContext context) {
    CCritSect* contextLock = nullptr;
    {
        CCritSectHolder lock(pManagerLock);
        std::lock_guard<std::mutex> mapLock(mapContextLocksMutex);
        CCritSect*& entry = mapContextLocks[context];
        if (!entry) entry = new CCritSect;
        contextLock = entry;
        contextLock->AddUser();
    }
    // Waiting happens outside the manager lock, so a waiting caller never blocks it.
    const OSStatus status = contextLock->Enter();
    contextLock->ReleaseUser();
    return status;
}

int ResourceManagerGL::UnlockByContext(GLContext context) {
    CCritSect* contextLock = nullptr;
    {
        std::lock_guard<std::mutex> mapLock(mapContextLocksMutex);
        auto it = mapContextLocks.find(context);
        if (it == mapContextLocks.end() || !it->second) return kMPInvalidIDErr;
        contextLock = it->second;
        contextLock->AddUser();
    }
    const OSStatus status = contextLock->Leave();
    contextLock->ReleaseUser();
    return status;
}

bool ResourceManagerGL::IsContextUsing(const GLContext& context) {
    const FindContext match(context);
    auto c = std::find_if(vContexts.begin(), vContexts.end(), match);
    if (c != vContexts.end()) return c->IsUsing();
    auto s = std::find_if(vSharedContexts.begin(), vSharedContexts.end(), match);
    if (s != vSharedContexts.end()) return s->IsUsing();
    auto e = std::find_if(vExternalContexts.begin(), vExternalContexts.end(), match);
    if (e != vExternalContexts.end()) return e->IsUsing();
    return false;
}

bool ResourceManagerGL::SafeMakeCurrent(GLContext& context) {
    CGLSetCurrentContext(context.cglContext);
    if (CGLGetCurrentContext() == context.cglContext) return true;
    GLLogger log(&g_GlobalLogger, "SafeMakeCurrent");
    LOG_WARNING_MSG(log,
                    "Cannot MakeCurrent context in FinishUsingExternalContext (context = 0x%" PRIxPTR ")",
                    PointerValue(context.cglContext));
    return false;
}

void ResourceManagerGL::DestroyContext(const BaseContextState& state) {
    if (state.IsUsing() || !state.pHolder) return;
    CGLDestroyContext(state.pHolder->GetContext().cglContext);
    DiscardHolder(state.pHolder);
}

void ResourceManagerGL::DiscardHolder(GLContextHolder* holder) {
    if (!holder) return;
    const GLContext context = holder->GetContext();
    keyLocks.Forget(context);
    // Objects of this context still in the pools (handed out, or left by a clearing) keep
    // pointing at the wrapper: it stays alive until the manager goes, and their records
    // are never handed out again.
    bool objectsRemain = false;
    auto orphan = [&](auto& pool) {
        for (auto& record : pool) {
            if (record.context == context) {
                record.bOrphaned = true;
                objectsRemain = true;
            }
        }
    };
    orphan(vRenderBuffers);
    orphan(vBuffers);
    orphan(vTextures);
    orphan(vFBOs);
    orphan(vShaders);
    orphan(vQueries);
    for (GLTexture* texture : vWrappedTextures)
        if (texture->GetHolder() == holder) objectsRemain = true;
    if (objectsRemain)
        vRetiredHolders.push_back(holder);
    else
        delete holder;
}

GLContextHolder* ResourceManagerGL::ReviveHolder(const GLContext& context) {
    auto it = std::find_if(vRetiredHolders.begin(), vRetiredHolders.end(),
                           [&](const GLContextHolder* holder) { return holder->GetContext() == context; });
    if (it == vRetiredHolders.end() || !IsLiveContext(context)) return nullptr;
    GLContextHolder* holder = *it;
    vRetiredHolders.erase(it);
    auto adopt = [&](auto& pool) {
        for (auto& record : pool)
            if (record.context == context) record.bOrphaned = false;
    };
    adopt(vRenderBuffers);
    adopt(vBuffers);
    adopt(vTextures);
    adopt(vFBOs);
    adopt(vShaders);
    adopt(vQueries);
    return holder;
}

bool ResourceManagerGL::IsLiveContext(const GLContext& context) {
    return context.cglContext && CGLGetEGLContext(context.cglContext);
}

bool ResourceManagerGL::IsRetired(const GLContextHolder* holder) const {
    return holder &&
           std::find(vRetiredHolders.begin(), vRetiredHolders.end(), holder) != vRetiredHolders.end();
}

void ResourceManagerGL::DestroyCritSect(std::pair<const GLContext, CCritSect*>& entry) {
    if (entry.second) entry.second->Retire();
    entry.second = nullptr;
}
