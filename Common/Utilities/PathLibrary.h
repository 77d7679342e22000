// PathLibrary: operations on the text of POSIX paths ("/" separates). Nothing is looked up on
// disk; every operation is a pure function of its arguments.
#ifndef GANTRY_UTILITIES_PATHLIBRARY_H
#define GANTRY_UTILITIES_PATHLIBRARY_H

#include "Common/Utilities/ZoString.h"

class PathLibrary {
public:
    // The text after the last "/"; the whole path when there is none or it ends with "/".
    static ZoString GetFileNameFromPath(const ZoString& path);
    // The text up to and including the last "/"; empty when there is none.
    static ZoString GetDirectoryWithoutFile(const ZoString& path);
    // directory + name, with one "/" between them unless the directory already ends with one.
    static ZoString GetDirectoryWithFile(const ZoString& directory, const ZoString& name);
    // The path without a final "/".
    static ZoString GetDirectoryPathWithoutLastSlash(const ZoString& path);
    // /a/b/c/ and /a/b/c both give /a/b.
    static ZoString GetParentDir(const ZoString& path);
    // Folds each "x/../" after the first character into nothing: /a/b/c/../../d gives /a/d. A
    // leading "/../", a final "/.." and "./" parts stay as they are.
    static ZoString CollapsePath(const ZoString& path);
    // The text before the first "." (a.tar.gz gives a); unchanged without ".".
    static ZoString RemoveExtension(const ZoString& name);
    // The text after the last "." (a.tar.gz gives gz); empty without ".".
    static ZoString GetExtension(const ZoString& name);
};

#endif
