// FileFinder: lists the entries of directories. Symbolic links are listed as neither files nor
// folders and never followed, so a link loop cannot make a listing endless. Stateless.
#ifndef GANTRY_UTILITIES_FILEFINDER_H
#define GANTRY_UTILITIES_FILEFINDER_H

#include "Common/Utilities/ZoString.h"

#include <vector>

class FileFinder {
public:
    // Every regular file in `directory` and below it, at any depth (each folder is opened from
    // the one above it, so paths longer than PATH_MAX are found too), each path beginning with
    // the `directory` text as given, in no particular order; empty when it is no directory. The
    // mask and the flag are not used.
    std::vector<ZoString> FindFilesInSubDir(const ZoString& mask, const ZoString& directory,
                                            bool unused) const;
    // The entries of the (collapsed) directory whose names match the shell wildcard `mask` ("*",
    // "?", bracket classes; a leading "." only by a leading "."), directories when `folders` is
    // true and regular files otherwise, ascending by name; joined to the directory with
    // fullPath. Empty when the directory cannot be read.
    std::vector<ZoString> FindFilesInDir(const ZoString& mask, const ZoString& directory, bool fullPath,
                                         bool folders) const;
    std::vector<ZoString> FindFilesOrFolders(const ZoString& mask, const ZoString& directory, bool fullPath,
                                             bool folders) const;
};

#endif
