/*
 * Runs a command through popen and collects its output in a std::string, so `output` is filled in
 * one step at the end.
 */
#include "Common/Utilities/Exec.h"

#include "Common/Utilities/MemorySize.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

bool exec(const ZoString& command, ZoString& output) {
    output.Clear();
    // A zero byte would run a different, shorter command line than the one given.
    if (command.IsSet() && std::memchr(command.Data(), 0, MemorySize(command.Size()))) return false;
    FILE* pipe = ::popen(command.ConstData(), "r");
    if (!pipe) return false;
    std::string collected;
    bool complete = true;
    char buffer[4096];
    try {
        size_t got;
        // Reading until fread returns 0 drains the pipe before pclose waits for the command to
        // end; the last, shorter block is appended by its real length.
        while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            collected.append(buffer, got);
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    ::pclose(pipe);
    if (complete) output.init(collected.data(), collected.size());
    return true;
}
