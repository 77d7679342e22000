// The context-use bracket offered to effects.
#ifndef GANTRY_CONTEXTMANAGER_H
#define GANTRY_CONTEXTMANAGER_H

#include "Records.h"
#include "Unknown.h"

class IContextManagerGL : public IUnknown {
public:
    // Does nothing; always 0.
    virtual int BeginUseContext(GLContext* context) = 0;
    // Leaves the calling thread without a current context; the platform's result code.
    virtual int EndUseContext(int unused) = 0;
};

#endif
