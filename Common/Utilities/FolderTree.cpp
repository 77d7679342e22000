#include "Common/Utilities/FolderTree.h"

#include "Common/Utilities/DescriptorCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The names in an open folder, read before anything in it changes; false when it cannot be
// read. The descriptor stays open.
bool EntryNames(int folder, std::vector<std::string>& names) {
    const int copy = ::dup(folder);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
        if (!IsDotEntry(entry->d_name)) names.emplace_back(entry->d_name);
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

void TimesOf(const struct stat& st, struct timespec times[2]) {
    times[0] = st.st_atim;
    times[1] = st.st_mtim;
}

// Gives `fd` the owner, mode and times of `st`. The owner is kept only where the process may set
// it; without it, set-user and set-group bits are not carried over.
void CopyAttributes(int fd, const struct stat& st) {
    mode_t mode = st.st_mode & 07777;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    ::fchmod(fd, mode);
    struct timespec times[2];
    TimesOf(st, times);
    ::futimens(fd, times);
}

// Removes whatever non-folder entry is at `name` so that a new one can be made there; false
// when a folder is in the way.
bool ClearEntry(int folder, const char* name) {
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

bool CopyFile(int from, int to, const char* name, const struct stat& st) {
    if (!ClearEntry(to, name)) return false;
    const int in = ::openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL with O_NOFOLLOW: the file is always a new one, never the target of a link.
    const int out = ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    struct stat opened;
    bool ok = ::fstat(in, &opened) == 0 && S_ISREG(opened.st_mode) && CopyAll(in, out);
    if (ok) CopyAttributes(out, st);
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

bool CopyLink(int from, int to, const char* name, const struct stat& st) {
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t length = ::readlinkat(from, name, &target[0], target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return false;
    target.resize(static_cast<size_t>(length));
    if (!ClearEntry(to, name) || ::symlinkat(target.c_str(), to, name) != 0) return false;
    ::fchownat(to, name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    struct timespec times[2];
    TimesOf(st, times);
    ::utimensat(to, name, times, AT_SYMLINK_NOFOLLOW);
    return true;
}

} // namespace

namespace folder_tree {

bool RemoveAt(int parent, const char* name) {
    const int folder = ::openat(parent, name, kOpenFolder | O_NONBLOCK);
    if (folder < 0) {
        // No folder (or a link in its place): the entry itself goes.
        if (errno != ENOTDIR && errno != ELOOP) return errno == ENOENT;
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    std::vector<std::string> names;
    bool ok = EntryNames(folder, names);
    for (const std::string& entry : names)
        ok = RemoveAt(folder, entry.c_str()) && ok;
    ::close(folder);
    return ok && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool CopyAt(int from, const struct stat& st, int toParent, const char* name, bool touch) {
    // Owner-only until filled; the source's mode is applied at the end.
    if (::mkdirat(toParent, name, 0700) != 0 && errno != EEXIST) return false;
    // Opened without following: a link in its place (planted or swapped in) is not written through.
    const int to = ::openat(toParent, name, kOpenFolder);
    if (to < 0) return false;
    std::vector<std::string> names;
    bool ok = EntryNames(from, names);
    for (const std::string& entry : names) {
        const char* child = entry.c_str();
        struct stat childStat;
        if (::fstatat(from, child, &childStat, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISDIR(childStat.st_mode)) {
            const int sub = ::openat(from, child, kOpenFolder);
            ok = sub >= 0 && CopyAt(sub, childStat, to, child, false) && ok;
            if (sub >= 0) ::close(sub);
        } else if (S_ISREG(childStat.st_mode)) {
            ok = CopyFile(from, to, child, childStat) && ok;
        } else if (S_ISLNK(childStat.st_mode)) {
            ok = CopyLink(from, to, child, childStat) && ok;
        }
    }
    // Attributes last: filling the folder changed its times, and its mode may forbid writing.
    CopyAttributes(to, st);
    if (touch) {
        const struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::futimens(to, now);
    }
    ::close(to);
    return ok;
}

} // namespace folder_tree
