#pragma once
// Capability flags and run-time entry points of the current GL implementation.
// (Minimal first form: the entry-point loader. The flags and extension tests follow.)

class ARBHelper {
public:
    // Address of the named GL entry point, or null. Needs no current context.
    static void* GetProcAddress(const char* name);

    // Test hook: while a filter is set, names it refuses resolve to null.
    using ProcAddressFilter = bool (*)(const char* name);
    static void SetProcAddressFilter(ProcAddressFilter allow);
};
