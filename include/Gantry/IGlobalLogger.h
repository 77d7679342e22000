// The process-wide logger's interface and the kinds of its records.
#ifndef GANTRY_IGLOBALLOGGER_H
#define GANTRY_IGLOBALLOGGER_H

#include <stdint.h>

#include <iosfwd>

#include "Unknown.h"

// Level of a record; also the index of the subscriber list it belongs to.
enum ZoLogType : int32_t { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

// Kind of one info field of a record.
enum ZoLogInfoType : int32_t { INFO_TEXT = 0, INFO_SRCFILE = 1, INFO_TIMESTAMP = 2, INFO_GLCONTEXT = 3 };

class IGlobalLogger : public IUnknown {
public:
    // Pushes a copy of the name on the calling thread's node stack.
    virtual bool OpenNode(const char* name) = 0;
    // Pops the calling thread's innermost node; false when none was open.
    virtual bool CloseNode() = 0;
    // Writes one record of `count` fields (parallel arrays of kinds and values).
    virtual bool Append(ZoLogType level, ZoLogInfoType* kinds, const char** values, int count) = 0;
    // Adds a stream (not owned) to the list of a level.
    virtual bool Subscribe(std::ostream* stream, ZoLogType level) = 0;
    // Removes the first subscription of the stream, searching levels upward.
    virtual bool UnSubscribe(std::ostream* stream) = 0;
};

#endif
