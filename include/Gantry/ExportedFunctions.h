// The library's three exported functions, with plain C symbol names, and the pointer
// types under which a host that loads the library at run time looks them up.
#ifndef GANTRY_EXPORTEDFUNCTIONS_H
#define GANTRY_EXPORTEDFUNCTIONS_H

#include "ContextManager.h"
#include "IGlobalLogger.h"
#include "ResourceManager.h"

#if defined(__GNUC__)
#define GANTRY_EXPORT __attribute__((visibility("default")))
#else
#define GANTRY_EXPORT
#endif

extern "C" {
// The process-wide logger; adds no reference.
GANTRY_EXPORT IGlobalLogger* GetGlobalLogger();
// The context-use bracket; adds no reference.
GANTRY_EXPORT IContextManagerGL* GetContextManagerGL();
// The resource manager, usable as any of its interface levels; adds one reference,
// which the caller gives back with Release.
GANTRY_EXPORT IResourceManagerGL* GetResourceManagerGL();
}

typedef IGlobalLogger* (*GetGlobalLoggerFunc)();
typedef IContextManagerGL* (*GetContextManagerGLFunc)();
typedef IResourceManagerGL* (*GetResourceManagerGLFunc)();

#endif
