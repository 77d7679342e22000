/*
 * Lists directory entries in two ways: a walk through a whole tree, and a single folder filtered
 * by a wildcard. Both read entries with readdir, sort them into kinds through KindOf and build
 * result paths as text with PathLibrary. The tree walk keeps its own list of folders still to read
 * and reopens each one from the root descriptor, while the single listing opens its folder by
 * path. Running out of memory while collecting entries gives an empty list, not a partial one.
 */
#include "Common/Utilities/FileFinder.h"

#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/FileLibrary.h"
#include "Common/Utilities/PathLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

enum class EntryKind { Directory, RegularFile, Other };

// Uses the type readdir already delivered and asks the file system only for DT_UNKNOWN. That query
// does not follow links, so a link ends up as Other on either route.
EntryKind KindOf(DIR* dir, const struct dirent* entry) {
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::Directory;
    case DT_REG:
        return EntryKind::RegularFile;
    case DT_UNKNOWN: {
        // Some file systems do not fill the type in.
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
        if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
        if (S_ISREG(st.st_mode)) return EntryKind::RegularFile;
        return EntryKind::Other;
    }
    default:
        return EntryKind::Other;
    }
}

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

namespace {

// The folder reached from `root` through `names`, each step opened relative to the last one
// without following a link, so the depth of a tree is not limited by the length of its paths
// (PATH_MAX) and no more than two descriptors are open at a time. -1 when a step fails.
int OpenBelow(int root, const std::vector<std::string>& names) {
    // Works on a duplicate, so the caller's `root` stays open for later folders; with no names the
    // duplicate itself is the result.
    int fd = ::dup(root);
    for (const std::string& name : names) {
        if (fd < 0) break;
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

std::vector<ZoString> FileFinder::FindFilesInSubDir(const ZoString&, const ZoString& directory, bool) const {
    std::vector<ZoString> files;
    if (!FileLibrary::IsDirectoryExists(directory)) return files;
    // No O_NOFOLLOW here, unlike in OpenBelow: the starting directory may itself be reached
    // through a link.
    const int root = ::open(directory.ConstData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return files;
    try {
        // Depth first with an explicit list of folders still to read, so depth costs no stack.
        struct Folder {
            ZoString path;
            std::vector<std::string> names; // the steps from the root
        };
        // Each folder carries its path for the results and its names for opening. Starting from
        // "/a", a subfolder "b" is queued as "/a/b" with the names {"b"}, and a file "c" in it is
        // listed as "/a/b/c".
        std::vector<Folder> pending{{directory, {}}};
        while (!pending.empty()) {
            // Taken out of the list before reading, because the push_back below may move the
            // list's elements in memory.
            const Folder folder = std::move(pending.back());
            pending.pop_back();
            const int fd = OpenBelow(root, folder.names);
            DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
            if (!dir) {
                // fdopendir owns the descriptor only when it succeeds; after a failure it must be
                // closed here. The unreadable folder is then skipped and the walk goes on.
                if (fd >= 0) ::close(fd);
                continue;
            }
            while (const struct dirent* entry = ::readdir(dir)) {
                if (IsDotEntry(entry->d_name)) continue;
                const EntryKind kind = KindOf(dir, entry);
                if (kind == EntryKind::Other) continue;
                ZoString path = PathLibrary::GetDirectoryWithFile(folder.path, ZoString(entry->d_name));
                if (kind == EntryKind::RegularFile) {
                    files.push_back(path);
                    continue;
                }
                std::vector<std::string> names = folder.names;
                names.emplace_back(entry->d_name);
                pending.push_back({path, std::move(names)});
            }
            ::closedir(dir);
        }
    } catch (const std::bad_alloc&) {
        files.clear();
    }
    ::close(root);
    return files;
}

std::vector<ZoString> FileFinder::FindFilesInDir(const ZoString& mask, const ZoString& directory,
                                                 bool fullPath, bool folders) const {
    std::vector<ZoString> names;
    // Folding works on the text, so "/a/b/../c" opens "/a/c" even when "b" does not exist; joined
    // results begin with the folded form.
    const ZoString folder = PathLibrary::CollapsePath(directory);
    if (folder.IsEmpty() || std::memchr(folder.Data(), 0, MemorySize(folder.Size())) ||
        (mask.IsSet() && std::memchr(mask.Data(), 0, MemorySize(mask.Size()))))
        return names;
    DIR* dir = ::opendir(folder.ConstData());
    if (!dir) return names;
    const EntryKind wanted = folders ? EntryKind::Directory : EntryKind::RegularFile;
    try {
        while (const struct dirent* entry = ::readdir(dir)) {
            if (IsDotEntry(entry->d_name)) continue;
            // The name is tested before the kind, which spares KindOf's possible file-system query
            // for entries that do not match.
            if (::fnmatch(mask.ConstData(), entry->d_name, FNM_PERIOD) != 0) continue;
            if (KindOf(dir, entry) == wanted) names.emplace_back(entry->d_name);
        }
        // Compares bytes, not locale order, so "B" comes before "a". Sorting the bare names is
        // enough, as joining puts the same folder before each of them.
        std::sort(names.begin(), names.end(), [](const ZoString& a, const ZoString& b) {
            return std::strcmp(a.ConstData(), b.ConstData()) < 0;
        });
        if (fullPath)
            for (ZoString& name : names)
                name = PathLibrary::GetDirectoryWithFile(folder, name);
    } catch (const std::bad_alloc&) {
        names.clear();
    }
    ::closedir(dir);
    return names;
}

std::vector<ZoString> FileFinder::FindFilesOrFolders(const ZoString& mask, const ZoString& directory,
                                                     bool fullPath, bool folders) const {
    return FindFilesInDir(mask, directory, fullPath, folders);
}
