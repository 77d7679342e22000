// Occlusion (GL_SAMPLES_PASSED) or timer (GL_TIME_ELAPSED) query.
//
// Ownership: the resource manager owns the wrapper; Free deletes the query and clears
// the holder's active-query shadow when it still names this object.
// Threads: used only on the thread that has its holder's context current.
// Lifecycle: idle (0) -> begun (1) -> ended (2); a query may be begun again after it
// ended. One query per target is active in a context at a time, and a query runs on one
// target at a time (the holder enforces both). Only a running query can be ended, and
// only an ended one has a result.
#pragma once

#include <Gantry/IGLQueryObject.h>

#include "Common/OpenGLHelpers/GLResource.h"

class GLQueryObject : public IGLQueryObject, public GLResource {
public:
    GLQueryObject();
    ~GLQueryObject() override;

    // IUnknown: answers no identity at all; counts nothing.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // IGLQueryObject
    bool BeginQuery(unsigned int target) override;
    bool EndQuery() override;
    bool GetQuery(long long& result, bool bWait) override;
    bool isValid() override;

    bool Free() override;

    // Generates the query name; false without occlusion queries.
    bool Init(GLContextHolder* holder);

    unsigned int GetState() const { return nState; }
    unsigned int GetTarget() const { return nTarget; }

private:
    // The holder records this object as the active query of its target.
    bool IsRunning() const;

    unsigned int nState;
    unsigned int nTarget;
};
