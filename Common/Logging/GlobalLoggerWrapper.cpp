/*
 * Turns printf-style calls into two-field records. Message gathers its arguments and _Message
 * formats them into stack buffers, which only need to last until Append returns.
 */
#include "Common/Logging/GlobalLoggerWrapper.h"

#include "Common/Logging/DynamicLog.h"

#include <cstdio>

void GlobalLoggerWrapper::Message(ZoLogType level, const char* file, int line, const char* format, ...) {
    if (!g_bTurnOnDynamicLog || !pLogger || !file || !format) return;
    va_list arguments;
    va_start(arguments, format);
    _Message(level, file, line, format, arguments);
    va_end(arguments);
}

void GlobalLoggerWrapper::_Message(ZoLogType level, const char* file, int line, const char* format,
                                   va_list arguments) {
    if (!format || !pLogger) return;
    // The size limits leave one spare byte in each buffer: texts are cut to
    // kMaxMessageLength and kMaxSourceLength characters.
    char message[kMaxMessageLength + 2] = {};
    // The size given to vsnprintf counts the terminating zero: 20479 bytes keep at most 20478
    // characters, and a longer message is cut without any sign to the caller.
    vsnprintf(message, sizeof message - 1, format, arguments);
    char source[kMaxSourceLength + 2] = {};
    snprintf(source, sizeof source - 1, "%s#%d", file ? file : "", line);

    ZoLogInfoType kinds[2] = {INFO_TEXT, INFO_SRCFILE};
    const char* values[2] = {message, source};
    pLogger->Append(level, kinds, values, 2);
}
