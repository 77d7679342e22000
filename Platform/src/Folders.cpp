// The home directory and the standard folders.

#include "FolderPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace gantry::platform {
namespace {

// An absent path means no override, and then the password database decides. The mutex guards the
// path.
struct HomeOverride {
    std::mutex mutex;
    std::optional<std::string> path;
};

HomeOverride& Override() {
    static HomeOverride* instance = new HomeOverride;
    return *instance;
}

// The real user's entry in the password database (not $HOME, which the
// environment may point anywhere).
int PasswordDatabaseHome(std::string* home) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 for "no fixed limit"; 1024 bytes is then only a first guess that the
    // loop can grow.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
        // The buffer doubles while the entry does not fit. Starting at 1024 it stops growing at 1
        // MiB, after which ERANGE goes back to the caller instead of looping on.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0) return error;
        // A user without an entry is reported as success with a null result, so it needs its own
        // error. The directory string lives in the buffer and is copied out before that goes.
        if (!result || !result->pw_dir || result->pw_dir[0] == '\0') return ENOENT;
        *home = result->pw_dir;
        return 0;
    }
}

void StripTrailingSlashes(std::string* path) {
    // Keeping one character preserves the root: "/home/a//" becomes "/home/a", but "//" becomes
    // "/".
    while (path->size() > 1 && path->back() == '/')
        path->pop_back();
}

// "<base>/<relative>" without a doubled "/" when base is "/" or empty.
std::string Join(const std::string& base, const char* relative) {
    if (base.empty() || base.back() == '/') return base + relative;
    return base + "/" + relative;
}

// An unset or relative value falls back to "/", so the result is absolute in every case.
std::string LocalDomainRoot() {
    const char* root = std::getenv("GANTRY_LOCAL_DOMAIN_ROOT");
    if (!root || root[0] != '/') return "/";
    std::string path = root;
    StripTrailingSlashes(&path);
    return path;
}

// stat follows symbolic links, so a link to a directory counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

int HomeDirectory(std::string* home) {
    {
        // The override wins over the password database. Its lock ends with this block, so the
        // slower lookup below runs without it.
        HomeOverride& o = Override();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.path) {
            *home = *o.path;
            StripTrailingSlashes(home);
            return home->empty() ? ENOENT : 0;
        }
    }
    const int error = PasswordDatabaseHome(home);
    if (error == 0) StripTrailingSlashes(home);
    return error;
}

// The type is checked before the domain, and the output is written only on success.
OSErr StandardFolderPath(int16_t domain, uint32_t folderType, std::string* path) {
    const char* relative = nullptr;
    if (folderType == kPreferencesFolderType)
        relative = "Library/Preferences";
    else if (folderType == kLogsFolderType)
        relative = "Library/Logs";
    else
        return paramErr;

    if (domain == kLocalDomain) {
        *path = Join(LocalDomainRoot(), relative);
        return noErr;
    }
    if (domain != kUserDomain) return paramErr;
    std::string home;
    // The errno value is dropped here; callers of this function see just ioErr.
    if (HomeDirectory(&home) != 0) return ioErr;
    *path = Join(home, relative);
    return noErr;
}

} // namespace gantry::platform

extern "C" {

int GantryGetHomeDirectory(char* buf, size_t size) {
    if (!buf || size == 0) return EINVAL;
    std::string home;
    const int error = gantry::platform::HomeDirectory(&home);
    if (error != 0) return error;
    // Equality is refused as well, because the terminator needs a byte: "/home/abc" has 9
    // characters and needs a buffer of 10.
    if (home.size() >= size) return ERANGE;
    std::memcpy(buf, home.c_str(), home.size() + 1);
    return 0;
}

void GantryTestSetHomeDirectory(const char* pathOrNull) {
    auto& o = gantry::platform::Override();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (pathOrNull)
        o.path = pathOrNull;
    else
        o.path.reset();
}

// Beyond argument and lookup errors, fnfErr means the folder does not exist and was not asked for,
// and ioErr can mean that creating it failed.
OSErr GantryFindFolder(int16_t domain, uint32_t folderType, Boolean createFolder, char* path, size_t size) {
    if (!path || size == 0) return paramErr;
    std::string folder;
    const OSErr found = gantry::platform::StandardFolderPath(domain, folderType, &folder);
    if (found != noErr) return found;
    // Checked before anything is created, so a refused call changes nothing.
    if (folder.size() >= size) return bdNamErr;
    OSErr result = noErr;
    if (createFolder) {
        if (GantryCreateFolderPath(folder.c_str(), 0755) != 0) result = ioErr;
    } else if (!gantry::platform::IsFolder(folder)) {
        result = fnfErr;
    }
    // The path is copied out even when the result is fnfErr or ioErr, so the caller learns where
    // the folder would be.
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return result;
}

// Creates the missing levels from the top down, since mkdir needs an existing parent. Returns 0 or
// an errno value; levels made before a failure stay in place.
int GantryCreateFolderPath(const char* path, unsigned mode) {
    if (!path || path[0] == '\0') return EINVAL;
    const std::string full = path;
    // Each prefix that ends before a "/" and the whole path, in order.
    for (size_t end = 1; end <= full.size(); ++end) {
        if (end < full.size() && full[end] != '/') continue;
        if (full[end - 1] == '/') continue; // doubled or trailing "/"
        const std::string prefix = full.substr(0, end);
        if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) == 0) continue;
        // An existing entry is expected for the upper levels, but EEXIST is also the answer for a
        // plain file, hence the folder check that follows.
        if (errno != EEXIST) return errno;
        if (!gantry::platform::IsFolder(prefix)) return ENOTDIR;
    }
    return 0;
}

} // extern "C"
