// The dynamic-log switch and what it turns on beside the records.
//
// g_bTurnOnDynamicLog is written once while the library's static objects are being
// constructed (the resource manager's constructor calls InitLogs) and only read
// afterwards, so it needs no lock. Every logging site tests it before doing anything.
#ifndef GANTRY_COMMON_LOGGING_DYNAMICLOG_H
#define GANTRY_COMMON_LOGGING_DYNAMICLOG_H

extern bool g_bTurnOnDynamicLog;

// Reads the "DynamicLog" preference of the "com.velmora.Common" domain and turns the
// switch on when its value is a string that begins with a lower-case 'y'. A missing
// value or one of another type leaves the switch as it is.
void InitLogs();

// Shows the "performance will be poor" notice once per owner of the flag: does
// nothing when the flag is already set or dynamic logging is off. The caller
// serialises calls that share one flag (the manager calls it under its lock).
void ShowDynamicLogWarningDialog(bool& bDynamicLogWarningShown);

// Reads one GL error and, when there is one, prints "OpenGL Error: <text>" to
// standard output. A diagnostic for debugging sessions; the library never calls it.
void ShowGLErrors();

#endif
