// A log node for the length of one scope.
//
// Created first thing by an operation that logs, named with the operation's own name;
// records written through it carry the node in their path. It lives on its caller's
// stack and the node belongs to the calling thread. With dynamic logging off it costs
// one test of the switch and calls nothing, which is why it is defined inline.
#ifndef GANTRY_COMMON_LOGGING_GLLOGGER_H
#define GANTRY_COMMON_LOGGING_GLLOGGER_H

#include "Common/Logging/DynamicLog.h"
#include "Common/Logging/GlobalLoggerWrapper.h"

#include <Gantry/Records.h>

class GLLogger : public GlobalLoggerWrapper {
public:
    GLLogger(IGlobalLogger* logger, const char* name)
        : GlobalLoggerWrapper(logger), context{nullptr}, bHasContext(false) {
        Open(name);
    }

    GLLogger(IGlobalLogger* logger, const char* name, GLContext glContext)
        : GlobalLoggerWrapper(logger), context(glContext), bHasContext(true) {
        Open(name);
    }

    // Closes the node on every way out of the scope, exceptions included. Only a node
    // this object opened is closed, so a refused name never pops the caller's node.
    ~GLLogger() {
        if (__builtin_expect(bNodeOpen, 0)) pLogger->CloseNode();
    }

    GLLogger(const GLLogger&) = delete;
    GLLogger& operator=(const GLLogger&) = delete;

    GLContext context;
    bool bHasContext;

private:
    void Open(const char* name) {
        if (__builtin_expect(g_bTurnOnDynamicLog, 0) && pLogger) bNodeOpen = pLogger->OpenNode(name);
    }

    bool bNodeOpen = false;
};

#endif
