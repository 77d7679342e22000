// exec: runs a command line through the system's command interpreter (/bin/sh) and collects its
// standard output. Running the given text is the purpose of this function, so it must only be
// handed command lines the caller has built and trusts; none of the file or path helpers uses it.
#ifndef GANTRY_UTILITIES_EXEC_H
#define GANTRY_UTILITIES_EXEC_H

#include "Common/Utilities/ZoString.h"

// Empties `output`, runs `command` and stores everything it writes to its standard output.
// True once the command was started, whatever its exit status; false, with `output` empty, when
// it could not be started.
bool exec(const ZoString& command, ZoString& output);

#endif
