// FileLibrary: file-system operations on POSIX paths, made with system calls and the C++
// standard library only; no path is ever handed to a command interpreter, so quotes,
// semicolons and spaces in a path are ordinary characters. A path holding a zero byte names
// nothing. Results are true on success; nothing is logged and nothing is thrown.
#ifndef GANTRY_UTILITIES_FILELIBRARY_H
#define GANTRY_UTILITIES_FILELIBRARY_H

#include "Common/Utilities/ZoString.h"

class FileLibrary {
public:
    // True when the path names a regular file (directory false) or a directory (directory true),
    // symbolic links followed.
    static bool IsFileExists(const ZoString& path, bool directory);
    static bool IsDirectoryExists(const ZoString& path);

    // The whole content, zero bytes included; empty when the path names no regular file (a pipe
    // or a device is never read, so the call cannot block), or the file has no bytes or cannot
    // be read to its end.
    static ZoString readFile(const ZoString& path);
    // Writes every byte of `content`. Replacing: a new file written beside the old one and
    // renamed over it (it keeps the old file's mode and, where permitted, its owner), so a link
    // at the path, planted or dangling, is replaced and never written through. Appending: only to
    // a regular file at the path, never through a link. True when all bytes were written.
    static bool writeFile(const ZoString& content, const ZoString& path, bool append);

    // With withParents also every missing parent, and an existing directory is no failure.
    static bool CreateDirectory(const ZoString& path, bool withParents);
    // Copies a regular file over `to` with its permission bits, replacing whatever is at `to`
    // as writeFile does (a link there is replaced, never written through); false when `from` is
    // no file or a directory is at `to`.
    static bool CopyFile(const ZoString& from, const ZoString& to);
    // Removes a file or link; a missing one is no failure.
    static bool RemoveFile(const ZoString& path);
    // True when there is no directory; otherwise removes it when it is empty.
    static bool RemoveEmptyDirectory(const ZoString& path);
    // Removes a directory with everything below it. What is removed is the path's last name
    // once "." and ".." are folded in ("dir/." is dir); a symbolic link there is removed, never
    // what it points to, and the walk opens each folder without following links, so a folder
    // swapped for a link meanwhile is not emptied through it. Refused, removing nothing, for "/*",
    // "*" and any spelling of the root, the working folder or a folder that holds the working
    // folder ("/", ".", "..", "//", "/tmp/..", "sub/../../work", its absolute path, a link to one
    // of them). True when no directory exists at the path; otherwise whether it is gone.
    static bool RemoveFolder(const ZoString& path);
    // Copies the tree `from` into `to`, merging with what is there (files of the same name are
    // replaced), keeping modes, owners (where permitted) and times, and copying symbolic links as
    // links. Sockets, pipes and devices are skipped. Refused when `to` lies inside `from`. Both
    // trees are walked by descriptors without following links below the two given paths, so a
    // folder swapped for a link during the copy makes that part fail instead of writing through
    // it.
    static bool CopyFolder(const ZoString& from, const ZoString& to);
    // A symbolic link at `link` pointing to `target`, replacing a file or link there; false when
    // `target` exists as neither file nor directory.
    static bool CreateShortCut(const ZoString& target, const ZoString& link);
};

#endif
