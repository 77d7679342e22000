// Root interface of every object the library hands out, and the result codes of
// QueryInterface. Failures never cross the boundary as exceptions.
#ifndef GANTRY_UNKNOWN_H
#define GANTRY_UNKNOWN_H

#include <stdint.h>

#include "Guid.h"

// 32-bit result code of QueryInterface.
typedef int32_t HRESULT;

static const HRESULT S_OK = 0;
static const HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u); // identity not answered
static const HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);        // class answers no identity

class IUnknown {
public:
    virtual HRESULT QueryInterface(const _GUID& iid, void** out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    virtual ~IUnknown() {}
};

#endif
