// Whether an operation's context really is current on the calling thread.
//
// A GL context is current on one thread at a time. An operation whose context is not
// current here would send its GL calls to whatever context is (deleting or binding that
// context's objects of the same names) or to none (handing out objects without GL
// names), so every operation that makes GL calls asks first and otherwise gives its
// failure result. EGL is asked, not the platform's record and not GL: a host's toolkit
// may switch contexts through EGL itself, and a GL query would cost a round trip.
#ifndef GANTRY_OPENGLHELPERS_CURRENTCONTEXTCHECK_H
#define GANTRY_OPENGLHELPERS_CURRENTCONTEXTCHECK_H

#include <Gantry/GLContext.h>

class GLContextHolder;

// The context's EGL context is the calling thread's current one. False for the null
// context and for a handle that names no live context.
bool IsCurrentOnCallingThread(const GLContext& context);

// The check at the start of an operation: false for a null holder or one whose context is
// not current here; the latter writes the error record "Context 0x%x is not current on
// this thread" in a node named after the operation while dynamic logging is on.
bool CheckContextIsCurrent(const GLContextHolder* holder, const char* operation);

#endif
