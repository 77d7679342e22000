// printf-style writer of records to a logger.
//
// Holds a borrowed logger pointer (null writes nothing) and no other state, so one
// wrapper may live on any thread's stack. Formatting uses two stack buffers and
// allocates nothing itself.
#ifndef GANTRY_COMMON_LOGGING_GLOBALLOGGERWRAPPER_H
#define GANTRY_COMMON_LOGGING_GLOBALLOGGERWRAPPER_H

#include <Gantry/IGlobalLogger.h>

#include <cstdarg>

class GlobalLoggerWrapper {
public:
    // Longest message text kept, and longest "file#line" text kept.
    static constexpr int kMaxMessageLength = 20478;
    static constexpr int kMaxSourceLength = 254;

    explicit GlobalLoggerWrapper(IGlobalLogger* logger) : pLogger(logger) {}

    // Writes one record with the fields Text (the formatted message) and SrcFile
    // ("file#line"), when dynamic logging is on and logger, file and format are set.
    void Message(ZoLogType level, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // The same with an argument list and without the switch test: formats (cutting
    // texts that are too long) and appends.
    void _Message(ZoLogType level, const char* file, int line, const char* format, va_list arguments)
        __attribute__((format(printf, 5, 0)));

    IGlobalLogger* pLogger;
};

#endif
