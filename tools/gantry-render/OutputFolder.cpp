#include "OutputFolder.h"

#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool OutputFolder::Prepare(const std::string& path, std::string& error) {
    sPath = path;
    std::error_code ec;
    // The outermost missing folder, to remove if the run fails before writing.
    fs::path missing;
    for (fs::path p = fs::absolute(path, ec).lexically_normal(); !p.empty() && p != p.parent_path();
         p = p.parent_path()) {
        if (p.filename().empty()) continue; // "out/" ends in an empty name
        if (fs::exists(p, ec)) break;
        missing = p;
    }

    fs::create_directories(path, ec);
    if (!missing.empty() && fs::exists(missing)) sMadeFrom = missing.string();
    if (ec || !fs::is_directory(path, ec)) {
        error = "cannot create the output folder " + path + ": " +
                (ec ? ec.message() : std::string("a file of that name is in the way"));
        Discard();
        return false;
    }
    // Writable is what creating a file says, whatever the permission bits claim.
    std::string probe = (fs::path(path) / ".gantry-render-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        error = "the output folder " + path + " is not writable: " + CommandLine::ErrnoText(errno);
        Discard();
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

void OutputFolder::Discard() {
    if (sMadeFrom.empty()) return;
    std::error_code ec;
    const fs::path outermost(sMadeFrom);
    for (fs::path p = fs::absolute(sPath, ec).lexically_normal(); !p.empty() && p != p.parent_path();
         p = p.parent_path()) {
        if (p.filename().empty()) continue;
        if (!fs::remove(p, ec)) break; // not empty, or gone: stop
        if (p == outermost) break;
    }
    sMadeFrom.clear();
}
