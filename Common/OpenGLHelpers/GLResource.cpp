/*
 * Gives the GL wrappers a common life cycle. Init empties the wrapper through the derived Free and
 * ties it to a holder, InItsContext guards calls that come through an interface, and CheckErrors
 * turns GL's error queue and the state of nID into one verdict.
 */
#include "Common/OpenGLHelpers/GLResource.h"

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {
// Reading the error queue stalls the pipeline; a bounded number of reads also keeps an
// error that never clears from hanging the caller.
const int kMaxErrorRecords = 10;
} // namespace

GLResource::GLResource() : pHolder(nullptr), nID(0), bInitCalled(false) {}

GLResource::~GLResource() {}

bool GLResource::Init(GLContextHolder* holder) {
    // Runs before the holder test, so a null holder still leaves the wrapper freed.
    Free();
    if (!holder) return false;
    static_cast<ARBHelper&>(*this) = static_cast<const ARBHelper&>(*holder);
    pHolder = holder;
    return true;
}

bool GLResource::InItsContext(const char* operation) const {
    return pHolder && CheckContextIsCurrent(pHolder, operation);
}

bool GLResource::CheckErrors() {
    if (g_bTurnOnDynamicLog) {
        GLLogger log = pHolder ? GLLogger(&g_GlobalLogger, "CheckErrors", pHolder->GetContext())
                               : GLLogger(&g_GlobalLogger, "CheckErrors");
        bool errorFound = false;
        for (int i = 0; i < kMaxErrorRecords; ++i) {
            const GLenum error = gl.GetError();
            if (error == GL_NO_ERROR) break;
            errorFound = true;
            LOG_ERROR_MSG(log, "glGetError() == 0x%x", error);
        }
        if (errorFound) return false;
    }
    // While bInitCalled is still false a zero name passes, so a first Init may check for errors
    // midway.
    return nID != 0 || !bInitCalled;
}
