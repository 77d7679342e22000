#include "Common/Utilities/FileLibrary.h"

#include "Common/Utilities/PathLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

namespace fs = std::filesystem;

namespace {

// The path as a C string, or null when it is empty or holds a zero byte (it would name another
// file than the one meant).
const char* PosixPath(const ZoString& path) {
    if (path.IsEmpty() || std::memchr(path.Data(), 0, path.Size())) return nullptr;
    return path.ConstData();
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyBytes(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(got))) return false;
    }
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Removes whatever non-directory entry is at `path` so that a new one can be made there; false
// when a directory is in the way.
bool ClearEntry(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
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

bool CopyRegularFile(const std::string& from, const std::string& to, const struct stat& st) {
    if (!ClearEntry(to)) return false;
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL with O_NOFOLLOW: the file is always a new one, never the target of a link.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = CopyBytes(in, out);
    if (ok) CopyAttributes(out, st);
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok;
}

bool CopySymbolicLink(const std::string& from, const std::string& to, const struct stat& st) {
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t length = ::readlink(from.c_str(), &target[0], target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return false;
    target.resize(static_cast<size_t>(length));
    if (!ClearEntry(to) || ::symlink(target.c_str(), to.c_str()) != 0) return false;
    ::lchown(to.c_str(), st.st_uid, st.st_gid);
    struct timespec times[2];
    TimesOf(st, times);
    ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

bool CopyDirectory(const std::string& from, const std::string& to, const struct stat& st) {
    struct stat existing;
    if (::lstat(to.c_str(), &existing) != 0) {
        // Owner-only until filled; the source's mode is applied at the end.
        if (errno != ENOENT || ::mkdir(to.c_str(), 0700) != 0) return false;
    } else if (!S_ISDIR(existing.st_mode)) {
        return false;
    }
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return false;
    bool ok = true;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const std::string source = from + "/" + name;
        const std::string target = to + "/" + name;
        struct stat child;
        if (::lstat(source.c_str(), &child) != 0) {
            ok = false;
        } else if (S_ISDIR(child.st_mode)) {
            ok = CopyDirectory(source, target, child) && ok;
        } else if (S_ISREG(child.st_mode)) {
            ok = CopyRegularFile(source, target, child) && ok;
        } else if (S_ISLNK(child.st_mode)) {
            ok = CopySymbolicLink(source, target, child) && ok;
        }
    }
    ::closedir(dir);
    // Attributes last: filling the directory changed its times, and its mode may forbid writing.
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    CopyAttributes(fd, st);
    ::close(fd);
    return ok;
}

// Whether the resolved path `inner` is `outer` or lies below it.
bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
    const std::string in = StripTrailingSlashes(inner.string());
    const std::string out = StripTrailingSlashes(outer.string());
    if (out == "/" || in == out) return true;
    return in.size() > out.size() && in.compare(0, out.size(), out) == 0 && in[out.size()] == '/';
}

// The forms that name the root or the working folder, which RemoveFolder never removes.
bool IsProtectedFolder(const ZoString& collapsed) {
    static const char* const kRefused[] = {"/", ".", "/*", "*"};
    if (collapsed.IsEmpty()) return true;
    for (const char* refused : kRefused)
        if (collapsed.EqualsIgnoreCase(ZoString(refused))) return true;
    // Other spellings of the same folders: "//", "/./", "/tmp/..", "a/..", "./", or a path
    // through links that resolves to the root.
    const fs::path path(collapsed.ConstData());
    const std::string normal = path.lexically_normal().string();
    if (normal == "/" || normal == "." || normal == "./") return true;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return !error && resolved == fs::path("/");
}

} // namespace

bool FileLibrary::IsFileExists(const ZoString& path, bool directory) {
    const char* p = PosixPath(path);
    struct stat st;
    if (!p || ::stat(p, &st) != 0) return false;
    return directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

bool FileLibrary::IsDirectoryExists(const ZoString& path) {
    return IsFileExists(path, true);
}

ZoString FileLibrary::readFile(const ZoString& path) {
    ZoString content;
    const char* p = PosixPath(path);
    if (!p) return content;
    const int fd = ::open(p, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    try {
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                bytes.clear();
                break;
            }
            if (got == 0) break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
        content.init(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        content.Clear();
    }
    ::close(fd);
    return content;
}

bool FileLibrary::writeFile(const ZoString& content, const ZoString& path, bool append) {
    const char* p = PosixPath(path);
    if (!p) return false;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(p, flags, 0666);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, content.ConstData(), content.Size());
    return (::close(fd) == 0) && written;
}

bool FileLibrary::CreateDirectory(const ZoString& path, bool withParents) {
    const char* p = PosixPath(path);
    if (!p) return false;
    if (!withParents) return ::mkdir(p, 0777) == 0;
    try {
        std::error_code error;
        fs::create_directories(fs::path(p), error);
        return !error && IsDirectoryExists(path);
    } catch (const std::exception&) {
        return false;
    }
}

bool FileLibrary::CopyFile(const ZoString& from, const ZoString& to) {
    const char* source = PosixPath(from);
    const char* target = PosixPath(to);
    if (!IsFileExists(from, false) || !target) return false;
    try {
        std::error_code error;
        fs::copy_file(fs::path(source), fs::path(target), fs::copy_options::overwrite_existing, error);
        return !error;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileLibrary::RemoveFile(const ZoString& path) {
    const char* p = PosixPath(path);
    if (!p) return false;
    return ::unlink(p) == 0 || errno == ENOENT;
}

bool FileLibrary::RemoveEmptyDirectory(const ZoString& path) {
    if (!IsDirectoryExists(path)) return true;
    return ::rmdir(path.ConstData()) == 0;
}

bool FileLibrary::RemoveFolder(const ZoString& path) {
    if (path.IsSet() && !PosixPath(path)) return false;
    try {
        const ZoString collapsed = PathLibrary::CollapsePath(path);
        if (IsProtectedFolder(collapsed)) return false;
        if (!IsDirectoryExists(collapsed)) return true;
        // Without its trailing "/" a link at the path is removed itself, never followed.
        const std::string target = StripTrailingSlashes(collapsed.ConstData());
        std::error_code error;
        fs::remove_all(fs::path(target), error);
        return !error;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileLibrary::CopyFolder(const ZoString& from, const ZoString& to) {
    const char* source = PosixPath(from);
    const char* target = PosixPath(to);
    if (!source || !target || !IsDirectoryExists(from)) return false;
    try {
        struct stat existing;
        if (::lstat(target, &existing) == 0 && !S_ISDIR(existing.st_mode)) RemoveFolder(to);

        std::error_code error;
        const fs::path sourceResolved = fs::weakly_canonical(fs::path(source), error);
        if (error) return false;
        const fs::path targetResolved = fs::weakly_canonical(fs::path(target), error);
        if (error || IsSameOrInside(targetResolved, sourceResolved)) return false;

        const std::string targetPath = StripTrailingSlashes(target);
        const fs::path parent = fs::path(targetPath).parent_path();
        if (!parent.empty()) fs::create_directories(parent, error);

        struct stat top;
        if (::stat(source, &top) != 0) return false;
        if (!CopyDirectory(StripTrailingSlashes(source), targetPath, top)) return false;
        const struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, targetPath.c_str(), now, 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileLibrary::CreateShortCut(const ZoString& target, const ZoString& link) {
    const char* to = PosixPath(target);
    const char* at = PosixPath(link);
    if (!to || !at) return false;
    if (!IsFileExists(target, false) && !IsDirectoryExists(target)) return false;
    try {
        if (!ClearEntry(at)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return ::symlink(to, at) == 0;
}
