// The only symbols the library exports (see libGantry.map).
#include <Gantry/ExportedFunctions.h>

#include "Gantry/Singletons.h"

extern "C" {

GANTRY_EXPORT IGlobalLogger* GetGlobalLogger() {
    return &g_GlobalLogger;
}

GANTRY_EXPORT IContextManagerGL* GetContextManagerGL() {
    return &g_ContextManager;
}

// The caller owns one reference and gives it back with Release.
GANTRY_EXPORT IResourceManagerGL* GetResourceManagerGL() {
    IResourceManagerGL* manager = &g_ResourceManager;
    manager->AddRef();
    return manager;
}

} // extern "C"
