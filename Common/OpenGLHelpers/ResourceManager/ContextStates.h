// What the resource manager knows of each GL context it has met: whether a caller holds
// it now and the manager's wrapper of it. The lists of the manager own the wrappers;
// states are copied by value into and out of the lists. A context's identity in every
// search is its wrapper's GetContext().
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CONTEXTSTATES_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CONTEXTSTATES_H

#include <Gantry/Records.h>

#include <vector>

#include "Common/OpenGLHelpers/GLContextHelpers.h"

struct BaseContextState {
    BaseContextState() = default;
    BaseContextState(GLContextHolder* holder, bool using_) : bUsing(using_), pHolder(holder) {}
    BaseContextState(const BaseContextState&) = default;
    BaseContextState& operator=(const BaseContextState&) = default;
    virtual ~BaseContextState() = default;

    virtual bool IsUsing() const { return bUsing; }

    bool bUsing = false;
    GLContextHolder* pHolder = nullptr;
};

// A private context, created without sharing.
struct ContextState : BaseContextState {
    using BaseContextState::BaseContextState;
};

// A context created sharing objects with the host context parentContext.
struct SharedContextState : BaseContextState {
    SharedContextState() = default;
    SharedContextState(GLContextHolder* holder, bool using_, GLContext parent)
        : BaseContextState(holder, using_), parentContext(parent) {}
    GLContext parentContext{nullptr};
};

// A host context in use through the manager.
struct ExternalContextState : BaseContextState {
    ExternalContextState() = default;
    ExternalContextState(GLContextHolder* holder, bool using_) : BaseContextState(holder, using_) {}
    GLContext previousContext{nullptr};
    int nUseCount = 1;
};

// Search predicates; each list is searched from its start for the first match.
struct FindContext {
    explicit FindContext(GLContext ctx) : context(ctx) {}
    bool operator()(const BaseContextState& state) const {
        return state.pHolder && state.pHolder->GetContext() == context;
    }
    GLContext context;
};

struct FindSharedContext {
    explicit FindSharedContext(GLContext host) : hostContext(host) {}
    bool operator()(const SharedContextState& state) const { return state.parentContext == hostContext; }
    GLContext hostContext;
};

struct FindSharedContextByHolder {
    explicit FindSharedContextByHolder(const GLContextHolder* holder) : pHolder(holder) {}
    bool operator()(const BaseContextState& state) const { return state.pHolder == pHolder; }
    const GLContextHolder* pHolder;
};

// The state whose wrapper a caller's context pointer names, or null. Compared as interface
// pointers: nothing is read through the caller's pointer, so a destroyed wrapper or a
// pointer the manager never handed out is simply not found.
template <class State> State* FindStateOf(std::vector<State>& states, const IGLContext* context) {
    if (!context) return nullptr;
    for (State& state : states)
        if (state.pHolder && static_cast<const IGLContext*>(state.pHolder) == context) return &state;
    return nullptr;
}

inline bool IsNotUsingContext(const BaseContextState& state) {
    return !state.IsUsing();
}

inline bool RemoveFreeContext(const BaseContextState& state) {
    return !state.IsUsing();
}

#endif
