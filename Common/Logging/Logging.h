// What a logging site includes: the scope node, the record writer, the switch and
// one macro per level.
//
//     GLLogger log(&g_GlobalLogger, "CreateTexture");
//     LOG_ERROR_MSG(log, "Wrong Buffer target %d", target);
//
// The macros test the switch before anything else, so with dynamic logging off a
// site evaluates none of its arguments and makes no call. The file of a record is the
// source path as the build names it, relative to the source tree.
#ifndef GANTRY_COMMON_LOGGING_LOGGING_H
#define GANTRY_COMMON_LOGGING_LOGGING_H

#include "Common/Logging/DynamicLog.h"
#include "Common/Logging/GLLogger.h"
#include "Common/Logging/GlobalLogger.h"
#include "Common/Logging/GlobalLoggerWrapper.h"

#define GANTRY_LOG_MSG(wrapper, level, ...)                                                                  \
    do {                                                                                                     \
        if (__builtin_expect(g_bTurnOnDynamicLog, 0))                                                        \
            (wrapper).Message((level), __FILE__, __LINE__, __VA_ARGS__);                                     \
    } while (0)

#define LOG_INFO_MSG(wrapper, ...) GANTRY_LOG_MSG(wrapper, LOG_INFO, __VA_ARGS__)
#define LOG_WARNING_MSG(wrapper, ...) GANTRY_LOG_MSG(wrapper, LOG_WARNING, __VA_ARGS__)
#define LOG_ERROR_MSG(wrapper, ...) GANTRY_LOG_MSG(wrapper, LOG_ERROR, __VA_ARGS__)

#endif
