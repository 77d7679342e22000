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

    // The whole content, zero bytes included; empty when the file cannot be opened, has no bytes
    // or cannot be read to its end.
    static ZoString readFile(const ZoString& path);
    // Writes every byte of `content`, appending or replacing the file. True when all were written.
    static bool writeFile(const ZoString& content, const ZoString& path, bool append);

    // With withParents also every missing parent, and an existing directory is no failure.
    static bool CreateDirectory(const ZoString& path, bool withParents);
    // Copies a regular file over `to`; false when `from` is no file.
    static bool CopyFile(const ZoString& from, const ZoString& to);
    // Removes a file or link; a missing one is no failure.
    static bool RemoveFile(const ZoString& path);
    // True when there is no directory; otherwise removes it when it is empty.
    static bool RemoveEmptyDirectory(const ZoString& path);
    // Removes a directory with everything below it (a symbolic link at the path is removed, never
    // what it points to). Refused, removing nothing, for the root and the working folder in any
    // spelling ("/", ".", "//", "/tmp/..", "a/..", a link to "/") and for "/*" and "*". True when
    // no directory exists at the path.
    static bool RemoveFolder(const ZoString& path);
    // Copies the tree `from` into `to`, merging with what is there (files of the same name are
    // replaced), keeping modes, owners (where permitted) and times, and copying symbolic links as
    // links. Sockets, pipes and devices are skipped. Refused when `to` lies inside `from`.
    static bool CopyFolder(const ZoString& from, const ZoString& to);
    // A symbolic link at `link` pointing to `target`, replacing a file or link there; false when
    // `target` exists as neither file nor directory.
    static bool CreateShortCut(const ZoString& target, const ZoString& link);
};

#endif
