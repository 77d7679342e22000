// Helpers shared by the logging tests: reading files whole and capturing what the
// process writes to one of its standard descriptors. A temporary home comes from
// tests/support (TempHome.h).
#ifndef GANTRY_TESTS_LOGGING_LOGGINGTESTSUPPORT_H
#define GANTRY_TESTS_LOGGING_LOGGINGTESTSUPPORT_H

#include <GantryPlatform/Folders.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempHome.h"

namespace logging_test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sends a standard descriptor (1 or 2) into a temporary file until Finish, which
// gives back what was written.
class CapturedDescriptor {
public:
    explicit CapturedDescriptor(int fd) : nFd(fd) {
        fflush(nullptr);
        char name[] = "/tmp/gantry-capture-XXXXXX";
        nFile = mkstemp(name);
        if (nFile >= 0) unlink(name);
        nSaved = dup(nFd);
        if (nFile >= 0 && nSaved >= 0) dup2(nFile, nFd);
    }
    ~CapturedDescriptor() { Finish(); }

    std::string Finish() {
        if (nSaved < 0) return text;
        fflush(nullptr);
        dup2(nSaved, nFd);
        close(nSaved);
        nSaved = -1;
        if (nFile >= 0) {
            lseek(nFile, 0, SEEK_SET);
            char chunk[4096];
            for (ssize_t n; (n = read(nFile, chunk, sizeof chunk)) > 0;)
                text.append(chunk, static_cast<size_t>(n));
            close(nFile);
            nFile = -1;
        }
        return text;
    }

private:
    int nFd;
    int nFile = -1;
    int nSaved = -1;
    std::string text;
};

} // namespace logging_test

#endif
