/*
 * Answers interface queries from a fixed identity list and brackets context use, with constant
 * reference counts.
 */
#include "Gantry/ContextManagerGL.h"

#include <Gantry/Identities.h>
#include <GantryPlatform/CGL.h>

#include "Gantry/InterfaceTable.h"

HRESULT ContextManagerGL::QueryInterface(const _GUID& iid, void** out) {
    return AnswerFromInterfaceTable(static_cast<IContextManagerGL*>(this), {&IID_ContextManagerGL}, iid, out);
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
    // Whatever was current before BeginUseContext is not restored; the CGL error code goes back to
    // the caller.
    return CGLSetCurrentContext(nullptr);
}
