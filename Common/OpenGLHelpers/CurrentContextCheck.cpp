/*
 * Compares an operation's context with the calling thread's current one and reports a mismatch.
 */
#include "Common/OpenGLHelpers/CurrentContextCheck.h"

#include <GantryPlatform/CGL.h>

#include <cinttypes>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"

bool IsCurrentOnCallingThread(const GLContext& context) {
    return CGLIsContextCurrent(context.cglContext) != 0;
}

bool CheckContextIsCurrent(const GLContextHolder* holder, const char* operation) {
    if (!holder) return false;
    const GLContext context = holder->GetContext();
    if (IsCurrentOnCallingThread(context)) return true;
    if (g_bTurnOnDynamicLog) {
        // The node is opened only after the check has failed, so an operation in its proper
        // context adds no node or record here.
        GLLogger log(&g_GlobalLogger, operation, context);
        LOG_ERROR_MSG(log, "Context 0x%" PRIxPTR " is not current on this thread",
                      reinterpret_cast<uintptr_t>(context.cglContext));
    }
    return false;
}
