// Load and unload order of the process-wide objects.
//
// Load: the definitions below are constructed in the order they appear, so the
// context-use bracket comes first, then the resource manager, then the logger. No
// constructor logs or uses another of them. (The library's own log file stream is
// constructed before all of them by its init priority, and destroyed after them.)
//
// Unload: static objects are destroyed in reverse order, which would take the logger
// down before the resource manager, whose shutdown frees the pools and may log. The
// guard object defined last is therefore destroyed first: it runs the manager's
// shutdown while the logger is still alive. The manager's own destructor later finds
// the shutdown done and does nothing, so nothing can reach a destroyed logger.
#include "Gantry/Singletons.h"

ContextManagerGL g_ContextManager;
ResourceManagerGL g_ResourceManager;
GlobalLogger g_GlobalLogger;

namespace {

struct UnloadGuard {
    ~UnloadGuard() { g_ResourceManager.ShutDown(); }
};

UnloadGuard s_UnloadGuard;

} // namespace
