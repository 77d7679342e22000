// Occlusion and timer queries handed out by the resource manager, which owns them;
// a query goes back through FreeQuery.
#ifndef GANTRY_IGLQUERYOBJECT_H
#define GANTRY_IGLQUERYOBJECT_H

#include "Unknown.h"

class IGLQueryObject : public IUnknown {
public:
    virtual bool BeginQuery(unsigned int target) = 0;
    virtual bool EndQuery() = 0;
    virtual bool GetQuery(long long& result, bool bWait) = 0;
    virtual bool isValid() = 0;
};

#endif
