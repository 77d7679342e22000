// Base of every GL object wrapper (textures, buffers, render buffers, framebuffers,
// queries, shader programs).
//
// Ownership: the resource manager allocates a wrapper, initialises it on the holder of
// the context its GL object lives in, pools it, frees it with Free() and deletes it.
// The destructor releases nothing: a wrapper must be freed before it is deleted.
// Threads: a wrapper is used only by the thread that has its holder's context current;
// it has no lock. Every bind goes through the holder's state shadow.
// Guarantees: Init always starts by freeing what the wrapper held; after Free the
// wrapper holds no GL name and no holder and may be initialised again.
#pragma once

#include "Common/OpenGLHelpers/ARBHelper.h"

class GLContextHolder;

class GLResource : private ARBHelper {
public:
    GLResource();
    virtual ~GLResource();

    // Releases the GL object (if any), clears every shadow entry of the holder that
    // names it, sets nID to 0 and pHolder to null. Returns true.
    virtual bool Free() = 0;

    // Base part of every derived Init: frees the wrapper, then, for a non-null holder,
    // takes a whole copy of the holder's capability record and remembers the holder.
    bool Init(GLContextHolder* holder);

    // False when GL errors were found (read only while dynamic logging is on; at most
    // ten are read and logged, the rest stay queued) or when an Init ran to its end
    // without producing a GL name.
    bool CheckErrors();

    GLContextHolder* GetHolder() const { return pHolder; }
    unsigned int GetID() const { return nID; }
    bool IsInitCalled() const { return bInitCalled; }

protected:
    // The check at the start of each operation effects call through the object's
    // interface that makes GL calls: the holder's context is current on the calling
    // thread (CheckContextIsCurrent: one EGL question, no GL call). False without a
    // holder, and with the error record of the check while dynamic logging is on. The
    // manager, which checks the context itself, calls the unchecked forms.
    bool InItsContext(const char* operation) const;

    // The wrapper's own copy of its context's capability flags and entry points.
    const ARBHelper& Caps() const { return *this; }
    ARBHelper& Caps() { return *this; }

    GLContextHolder* pHolder; // holder the object was initialised on; not owned
    unsigned int nID;         // GL name of the wrapped object, 0 for none
    bool bInitCalled;         // set at the end of every derived Init, success or not
};
