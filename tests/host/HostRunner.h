// Runs the sample host (or another tool) as a user does, in a child process, and collects what it printed
// and how it ended.
#pragma once

#include <string>
#include <vector>

struct HostRun {
    bool exited = false; // false: killed by a signal, or could not be started
    int status = -1;     // exit status when exited
    std::string out;
    std::string err;
};

// Runs gantry-render with args; extraEnvironment entries ("NAME=value") are added to (or
// replace) the test's own environment.
HostRun RunHost(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {});
// The same for any program (the encoder tool).
HostRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnvironment = {});

// A fresh folder under the system's temporary folder, removed with its contents by the
// destructor.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};
