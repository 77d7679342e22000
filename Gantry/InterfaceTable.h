// Answers QueryInterface from a fixed list of identities, the same way for every class that
// answers any: IID_IUnknown or one of the class's own identities yields `self` with one AddRef
// through it; anything else stores null and gives E_NOINTERFACE. A null out-pointer is never
// written.
#ifndef GANTRY_FRAME_INTERFACETABLE_H
#define GANTRY_FRAME_INTERFACETABLE_H

#include <Gantry/Identities.h>
#include <Gantry/Unknown.h>

#include <initializer_list>

// `self` is the interface the answer points at (the class's most derived one), so every
// identity in the list hands out the same pointer.
template <class Interface>
HRESULT AnswerFromInterfaceTable(Interface* self, std::initializer_list<const _GUID*> identities,
                                 const _GUID& iid, void** out) {
    if (!out) return E_NOINTERFACE;
    bool answered = iid == IID_IUnknown;
    for (const _GUID* identity : identities)
        answered = answered || iid == *identity;
    if (!answered) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = self;
    self->AddRef();
    return S_OK;
}

#endif
