#include "Common/OpenGLHelpers/GLQueryObject.h"

#include <cstdint>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

GLQueryObject::GLQueryObject() : nState(0), nTarget(0) {}

GLQueryObject::~GLQueryObject() {}

HRESULT GLQueryObject::QueryInterface(const _GUID&, void**) {
    return E_FAIL;
}

unsigned long GLQueryObject::AddRef() {
    return 1;
}

unsigned long GLQueryObject::Release() {
    return 1;
}

bool GLQueryObject::Init(GLContextHolder* holder) {
    const bool baseInitialised = GLResource::Init(holder);
    if (baseInitialised && Caps().bARB_occlusion_query) gl.GenQueriesARB(1, &nID);
    nState = 0;
    nTarget = 0;
    bInitCalled = true;
    if (!baseInitialised) return false;
    return CheckErrors();
}

bool GLQueryObject::BeginQuery(unsigned int target) {
    if (!InItsContext("BeginQuery")) return false;
    // The result of a timer query can only be read through the 64-bit entry point.
    if (target == GL_TIME_ELAPSED_EXT && (!Caps().bEXT_timer_query || !Caps().pfnGetQueryObjecti64vEXT))
        return false;
    if (!pHolder->BeginQuery(target, this)) return false;
    nTarget = target;
    nState = 1;
    return true;
}

bool GLQueryObject::EndQuery() {
    if (!InItsContext("EndQuery")) return false;
    // Only the query that is running ends: another object's query on the same target
    // keeps counting.
    if (!IsRunning() || !pHolder->EndQuery(nTarget)) return false;
    nState = 2;
    return true;
}

bool GLQueryObject::GetQuery(long long& result, bool bWait) {
    if (nTarget != GL_SAMPLES_PASSED_ARB && nTarget != GL_TIME_ELAPSED_EXT) {
        result = -1; // never begun
        return true;
    }
    if (nID == 0 || !InItsContext("GetQuery")) return false;
    // A running query has no result yet; GL refuses to give one (waiting would never end).
    if (IsRunning()) return false;
    if (!bWait) {
        GLint available = 0;
        gl.GetQueryObjectivARB(nID, GL_QUERY_RESULT_AVAILABLE_ARB, &available);
        if (available != 1) return false;
    }
    if (nTarget == GL_SAMPLES_PASSED_ARB) {
        GLint samples = 0;
        gl.GetQueryObjectivARB(nID, GL_QUERY_RESULT_ARB, &samples);
        result = samples;
        return true;
    }
    if (!Caps().pfnGetQueryObjecti64vEXT) return false;
    int64_t elapsed = 0;
    Caps().pfnGetQueryObjecti64vEXT(nID, GL_QUERY_RESULT_ARB, &elapsed);
    result = elapsed;
    return true;
}

bool GLQueryObject::IsRunning() const {
    return pHolder && (nTarget == GL_SAMPLES_PASSED_ARB || nTarget == GL_TIME_ELAPSED_EXT) &&
           pHolder->GetActiveQuery(nTarget) == this;
}

bool GLQueryObject::isValid() {
    return nID != 0 && pHolder != nullptr;
}

bool GLQueryObject::Free() {
    if (nID != 0 && pHolder) {
        // The holder ends it first when it is running, so that its target is free.
        pHolder->DeleteQuery(this);
    }
    nID = 0;
    pHolder = nullptr;
    return true;
}
