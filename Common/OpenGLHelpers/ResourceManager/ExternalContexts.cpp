// Host contexts used through the manager: the host's counted bracket (start / finish)
// and the effect's borrowing of the context (get / release), which saves and restores
// the host's GL state and current context. The finish that ends a context's use frees
// the idle objects made in it, before the host destroys the context.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/CGL.h>

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/ResourceManager/ContextStates.h"

namespace {

// Context pointers go to the log whole, in hexadecimal.
uintptr_t PointerValue(const GLContext& context) {
    return reinterpret_cast<uintptr_t>(context.cglContext);
}

GLContext CurrentContext() {
    return GLContext{CGLGetCurrentContext()};
}

// The state of a host context; a null context has none.
std::vector<ExternalContextState>::iterator FindExternalContext(std::vector<ExternalContextState>& states,
                                                                const GLContext& context) {
    if (!context.cglContext) return states.end();
    return std::find_if(states.begin(), states.end(), FindContext(context));
}

} // namespace

bool ResourceManagerGL::StartUsingExternalContext(GLContext context) {
    CCritSectHolder lock(pManagerLock);
    GLLogger log(&g_GlobalLogger, "StartUsingExternalContext");
    auto state = FindExternalContext(vExternalContexts, context);
    const GLContext current = CurrentContext();

    bool result = false;
    int count = 0;
    if (state != vExternalContexts.end()) {
        count = ++state->nUseCount;
        result = true;
    } else if (context.cglContext) {
        // Objects still handed out when the context's last use ended come back with the
        // wrapper they were made on.
        GLContextHolder* holder = ReviveHolder(context);
        if (!holder) {
            holder = new GLContextHolder;
            holder->Attach(context);
        }
        // A context that is not current now is initialised by the first get, which
        // makes it current.
        if (current != context)
            result = true;
        else
            result = holder->GetInitializeCalled() ? holder->GetValid() : InitContextHolder(holder, true);
        vExternalContexts.push_back(ExternalContextState(holder, true));
        count = 1;
    } else {
        LOG_WARNING_MSG(log, "External context is NULL on start");
    }
    LOG_INFO_MSG(log, "Start using 0x%" PRIxPTR ", ref %d", PointerValue(context), count);
    return result;
}

bool ResourceManagerGL::FinishUsingExternalContext(GLContext context) {
    CCritSectHolder lock(pManagerLock);
    GLLogger log(&g_GlobalLogger, "FinishUsingExternalContext");
    GLContext previous = CurrentContext();
    auto state = FindExternalContext(vExternalContexts, context);
    if (state == vExternalContexts.end()) {
        if (context.cglContext)
            LOG_ERROR_MSG(log, "External context is not NULL but not found on finish");
        else
            LOG_WARNING_MSG(log, "External context is NULL on finish");
        return false;
    }

    --state->nUseCount;
    LOG_INFO_MSG(log, "Finish using 0x%" PRIxPTR ", ref %d", PointerValue(context), state->nUseCount);
    if (state->nUseCount > 0) return true;

    GLContextHolder* holder = state->pHolder;
    if (holder && holder->GetInitializeCalled()) {
        IResourceManagerGLExternalContext* self = this;
        self->LockByContext(context);
        bool isCurrent = true;
        if (previous != context) {
            isCurrent = SafeMakeCurrent(context);
            if (!isCurrent)
                LOG_WARNING_MSG(
                    log, "Cannot make current in FinishUsingExternalContext. Maybe we have memory leaks.");
        }
        if (isCurrent) {
            ClearData data;
            ClearResourceByContextStrategy strategy(holder);
            ClearResources(data, &strategy, kAllResourcesMask);
        }
        CheckGLErrors();
        if (previous != context) CGLSetCurrentContext(previous.cglContext);
        self->UnlockByContext(context);
    }

    // The clearing above does not touch the list, but look the state up again rather
    // than trust an iterator across calls into the rest of the manager.
    state =
        std::find_if(vExternalContexts.begin(), vExternalContexts.end(), FindSharedContextByHolder(holder));
    if (state != vExternalContexts.end()) vExternalContexts.erase(state);
    DiscardHolder(holder);
    return true;
}

IGLContext* ResourceManagerGL::GetExternalContext(GLContext context) {
    CCritSectHolder lock(pManagerLock);
    GLLogger log(&g_GlobalLogger, "GetExternalContext");
    const GLContext previous = CurrentContext();

    // Counted whatever the result: a failed get still needs its finish.
    IResourceManagerGLExternalContext* self = this;
    if (!self->StartUsingExternalContext(context)) return nullptr;
    auto state = FindExternalContext(vExternalContexts, context);
    if (state == vExternalContexts.end()) {
        LOG_ERROR_MSG(log, "Cannot find external context in list on begin");
        return nullptr;
    }
    state->previousContext = previous;
    GLContextHolder* holder = state->pHolder;

    bool isCurrent = true;
    if (previous != context) {
        isCurrent = SafeMakeCurrent(context);
        if (!isCurrent) LOG_ERROR_MSG(log, "Cannot make current in GetExternalContext");
    }
    bool ok = isCurrent;
    if (ok && !holder->GetInitializeCalled()) ok = InitContextHolder(holder, true);
    state->bUsing = true;
    if (!ok) {
        // Nothing is handed out, so no release will follow: the host's state is not
        // saved (its stacks would stay pushed, and in a context other than the host's
        // the save would push and clear that context's state), and a thread that was
        // switched goes back to its own context.
        if (isCurrent && previous != context) CGLSetCurrentContext(previous.cglContext);
        return nullptr;
    }
    holder->SaveStates();
    return holder;
}

void ResourceManagerGL::ReleaseExternalContext(IGLContext* context) {
    CCritSectHolder lock(pManagerLock);
    GLLogger log(&g_GlobalLogger, "ReleaseExternalContext");
    GLContext current = CurrentContext();

    // Matched by the wrapper's address: a pointer the manager never handed out is not
    // followed.
    ExternalContextState* state = FindStateOf(vExternalContexts, context);
    if (!state) {
        LOG_ERROR_MSG(log, "Cannot find external context in list on end");
        return;
    }
    GLContextHolder* holder = state->pHolder;
    const GLContext own = holder->GetContext();
    GLContext previous = state->previousContext;
    // This finish ends the context's use: it deletes the holder and the state, so
    // everything that needs them is done before it.
    const bool finishEndsUse = state->nUseCount <= 1;

    auto returnToPrevious = [&]() {
        if (previous != current && !SafeMakeCurrent(previous)) LOG_ERROR_MSG(log, "Cannot restore context");
    };

    IResourceManagerGLExternalContext* self = this;
    if (own != current) {
        LOG_ERROR_MSG(log, "Context is not current");
        returnToPrevious();
        return;
    }
    if (!finishEndsUse) self->FinishUsingExternalContext(own);
    IResourceManagerGL* manager = this;
    manager->ReleaseSharedContext(holder);
    holder->RestoreStates();
    returnToPrevious();
    if (finishEndsUse) self->FinishUsingExternalContext(own);
}
