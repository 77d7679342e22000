/*
 * Decides which idle records a clearing walk may free and when the newest-first walk ends, with
 * ClearResourceByStrategy asking before each step and for each record visited.
 */
#include "Common/OpenGLHelpers/ResourceManager/ClearingStrategies.h"

#include <cinttypes>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

bool FinalClearAllResourceStrategy::NeedClearResource(GLResourceBasicInfo& record) {
    if (record.nRef == 0) return true;
    GLLogger log(&g_GlobalLogger, "NeedClearResource");
    LOG_WARNING_MSG(log, "Cannot release resoucre. nRef is %d for resoucres", record.nRef);
    return false;
}

bool ClearResourceByContextStrategy::NeedClearResource(GLResourceBasicInfo& record) {
    // A null holder matches only records with a null context.
    const GLContext context = pContextHolder ? pContextHolder->GetContext() : GLContext{nullptr};
    if (record.context != context) return false;
    if (record.nRef == 0) return true;
    GLLogger log(&g_GlobalLogger, "NeedClearResource");
    LOG_WARNING_MSG(log, "Ref counter of resource is not 0, cannot release resource (context 0x%" PRIxPTR ")",
                    reinterpret_cast<uintptr_t>(context.cglContext));
    return false;
}

// The sign is tested before the cast, since -1 would turn into a huge index: three records are
// visited as 2, 1, 0, and -1 ends the walk.
bool ClearUnusedResourceMRUStrategy::CanMakeNextStep(int i, uint64_t size) {
    return i >= 0 && static_cast<uint64_t>(i) < size && !pManager->IsCacheCleared();
}
