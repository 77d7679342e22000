// The look-ups of the pointers callers pass in: a context wrapper or a texture is used
// only once a list of the manager holds it. Found by comparing pointers, so a wrapper
// that is already destroyed (by Free, by the end of a host context's use) or one the
// manager never handed out is refused without a read through it.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/CGL.h>

#include <algorithm>
#include <cinttypes>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLTexture.h"

namespace {

void LogUnknown(const char* operation, const char* what, const void* pointer) {
    if (!g_bTurnOnDynamicLog) return;
    GLLogger log(&g_GlobalLogger, operation);
    LOG_ERROR_MSG(log, "%s 0x%" PRIxPTR " is not one the manager handed out", what,
                  reinterpret_cast<uintptr_t>(pointer));
}

} // namespace

BaseContextState* ResourceManagerGL::FindContextState(const IGLContext* context, bool* external) {
    if (external) *external = false;
    if (BaseContextState* state = FindStateOf(vContexts, context)) return state;
    if (BaseContextState* state = FindStateOf(vSharedContexts, context)) return state;
    BaseContextState* state = FindStateOf(vExternalContexts, context);
    if (state && external) *external = true;
    return state;
}

GLContextHolder* ResourceManagerGL::KnownHolder(const IGLContext* context, const char* operation) {
    if (BaseContextState* state = FindContextState(context)) return state->pHolder;
    if (context) LogUnknown(operation, "Context", context);
    return nullptr;
}

GLContextHolder* ResourceManagerGL::UsableHolder(const IGLContext* context, const char* operation,
                                                 CGLContextObj currentHere) {
    GLContextHolder* holder = KnownHolder(context, operation);
    if (!holder || !holder->GetContext().cglContext) return nullptr;
    if (currentHere && holder->GetContext().cglContext == currentHere) return holder;
    return CheckContextIsCurrent(holder, operation) ? holder : nullptr;
}

bool ResourceManagerGL::IsKnownTexture(const IGLTexture2* texture, const char* operation) {
    if (!texture) return false;
    if (PooledRecord(vTextures, texture)) return true;
    const bool wrapped =
        std::any_of(vWrappedTextures.begin(), vWrappedTextures.end(), [&](GLTexture* candidate) {
            return static_cast<const IGLTexture2*>(candidate) == texture;
        });
    if (!wrapped) LogUnknown(operation, "Texture", texture);
    return wrapped;
}
