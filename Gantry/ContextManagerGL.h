// The context-use bracket behind IContextManagerGL.
//
// One static instance (g_ContextManager) lives as long as the library. It keeps no
// state, counts no references and may be called from any thread: BeginUseContext does
// nothing, EndUseContext leaves the calling thread with no current context.
#ifndef GANTRY_GANTRY_CONTEXTMANAGERGL_H
#define GANTRY_GANTRY_CONTEXTMANAGERGL_H

#include <Gantry/ContextManager.h>

class ContextManagerGL : public IContextManagerGL {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    int BeginUseContext(GLContext* context) override;
    int EndUseContext(int unused) override;
};

#endif
