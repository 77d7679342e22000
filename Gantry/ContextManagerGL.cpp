#include "Gantry/ContextManagerGL.h"

#include <Gantry/Identities.h>
#include <GantryPlatform/CGL.h>

HRESULT ContextManagerGL::QueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_NOINTERFACE;
    if (iid == IID_IUnknown || iid == IID_ContextManagerGL) {
        *out = static_cast<IContextManagerGL*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// A static object: nothing to count, nothing to destroy.
unsigned long ContextManagerGL::AddRef() {
    return 1;
}

unsigned long ContextManagerGL::Release() {
    return 1;
}

int ContextManagerGL::BeginUseContext(GLContext*) {
    return 0;
}

int ContextManagerGL::EndUseContext(int) {
    return CGLSetCurrentContext(nullptr);
}
