#include "Common/Utilities/FileLibrary.h"

#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/AtomicFile.h"
#include "Common/Utilities/FolderTree.h"
#include "Common/Utilities/PathLibrary.h"
#include "Common/Utilities/DescriptorCopy.h"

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
    if (path.IsEmpty() || std::memchr(path.Data(), 0, MemorySize(path.Size()))) return nullptr;
    return path.ConstData();
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Replaces the file at `path` with the bytes `fill` writes, through a temporary file renamed
// over it (AtomicFile): a link at the path is replaced, never written through. The new file
// takes `mode` (when given) and otherwise the mode, and where permitted the owner, of the
// regular file it replaces; a new file gets 0666 less the umask. False for a folder at the path.
template <class Fill> bool ReplaceFile(const char* path, const struct stat* mode, Fill fill) {
    struct stat old;
    const bool exists = ::lstat(path, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return false;
    AtomicFile file(path);
    if (!file.IsOpen() || !fill(file)) return false;
    if (mode) {
        ::fchmod(file.Descriptor(), mode->st_mode & 0777);
    } else if (exists && S_ISREG(old.st_mode)) {
        if (::fchown(file.Descriptor(), old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; the replaced file's mode still holds.
        }
        ::fchmod(file.Descriptor(), old.st_mode & 0777);
    }
    return file.Commit();
}

// Removes whatever non-directory entry is at `path` so that a new one can be made there; false
// when a directory is in the way.
bool ClearEntry(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

// The folder holding `path` and the path's last name, the one an operation acts on; a path of
// one name is in the working folder.
bool SplitLast(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty();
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
    // Every other spelling of the root, the working folder or a folder that holds it: "//",
    // "/tmp/..", "a/..", "..", "sub/../../work", the working folder's absolute path, or a path
    // through links that resolves to one of them.
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(collapsed.ConstData()), error);
    if (error) return true;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) return true;
    const fs::path working = fs::canonical(fs::current_path(error), error);
    return resolved == fs::path("/") || (!error && IsSameOrInside(working, resolved));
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
    // Non-blocking and regular files only: a pipe or a device in place of the file could hold
    // the caller forever.
    const int fd = ::open(p, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return content;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return content;
    }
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
    if (!append) {
        try {
            return ReplaceFile(p, nullptr, [&](AtomicFile& file) {
                return file.Write(content.ConstData(), MemorySize(content.Size()));
            });
        } catch (const std::exception&) {
            return false;
        }
    }
    // Appending keeps the file: opened without following a link (an existing or a dangling one),
    // and only when it is a regular file.
    const int fd = ::open(p, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    const bool written =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, content.ConstData(), MemorySize(content.Size()));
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
    const int in = ::open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    bool copied = false;
    try {
        copied = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) &&
                 ReplaceFile(target, &st, [&](AtomicFile& file) { return CopyAll(in, file.Descriptor()); });
    } catch (const std::exception&) {
        copied = false;
    }
    ::close(in);
    return copied;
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
        // What is removed is the path's last name after "." and ".." are folded into it ("dir/."
        // is dir, "link/." the link): a link there is removed itself, never followed. Checked
        // too, as through a link the folded path can name another folder ("/a/link/.." is /a)
        // than the resolved one.
        const std::string target =
            StripTrailingSlashes(fs::path(collapsed.ConstData()).lexically_normal().string());
        if (IsProtectedFolder(ZoString(target.data(), target.size()))) return false;
        std::string folder, name;
        if (!SplitLast(target, folder, name) || name == "." || name == "..") return false;
        const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return false;
        const bool removed = folder_tree::RemoveAt(parent, name.c_str());
        ::close(parent);
        return removed;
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
        const fs::path sourceResolved = fs::weakly_canonical(fs::absolute(fs::path(source)), error);
        if (error) return false;
        const fs::path targetResolved = fs::weakly_canonical(fs::absolute(fs::path(target)), error);
        if (error || IsSameOrInside(targetResolved, sourceResolved)) return false;

        std::string folder, name;
        if (!SplitLast(StripTrailingSlashes(target), folder, name)) return false;
        fs::create_directories(fs::path(folder), error);

        const int in = ::open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (in < 0) return false;
        const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat top;
        const bool copied =
            parent >= 0 && ::fstat(in, &top) == 0 && folder_tree::CopyAt(in, top, parent, name.c_str(), true);
        if (parent >= 0) ::close(parent);
        ::close(in);
        return copied;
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
