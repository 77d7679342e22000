// The library's process-wide objects. They are static objects of the library, never
// allocated on the heap and never deleted by Release; see Singletons.cpp for the order
// in which they are made and destroyed.
#ifndef GANTRY_GANTRY_SINGLETONS_H
#define GANTRY_GANTRY_SINGLETONS_H

#include "Common/Logging/GlobalLogger.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "Gantry/ContextManagerGL.h"

extern ContextManagerGL g_ContextManager;
extern ResourceManagerGL g_ResourceManager;
// g_GlobalLogger is declared with its class.

#endif
