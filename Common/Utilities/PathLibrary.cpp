/*
 * Splits, joins and shortens paths purely as text, without asking the file system, so a path need
 * not exist and links are not noticed. Most functions cut at the last slash or a dot; when that
 * mark is missing they return either the input or an empty string.
 */
#include "Common/Utilities/PathLibrary.h"

namespace {

const ZoString kSlash("/");
const ZoString kDot(".");
const ZoString kParentStep("/../");

} // namespace

ZoString PathLibrary::GetFileNameFromPath(const ZoString& path) {
    const uint64_t slash = path.IndexLastOf(kSlash);
    if (slash == ZoString::maxLen || slash + 1 == path.Size()) return path;
    return path.Substr(slash + 1);
}

ZoString PathLibrary::GetDirectoryWithoutFile(const ZoString& path) {
    const uint64_t slash = path.IndexLastOf(kSlash);
    if (slash == ZoString::maxLen) return ZoString();
    return path.Substr(0, slash + 1);
}

ZoString PathLibrary::GetDirectoryWithFile(const ZoString& directory, const ZoString& name) {
    if (directory.EndsWith(kSlash)) return directory + name;
    return directory + kSlash + name;
}

ZoString PathLibrary::GetDirectoryPathWithoutLastSlash(const ZoString& path) {
    if (path.EndsWith(kSlash)) return path.Substr(0, path.Size() - 1);
    return path;
}

ZoString PathLibrary::GetParentDir(const ZoString& path) {
    // Strips the slash first so that "/a/b/" and "/a/b" both give "/a"; a path of one name, or
    // "/a", gives an empty string.
    return GetDirectoryPathWithoutLastSlash(GetDirectoryWithoutFile(GetDirectoryPathWithoutLastSlash(path)));
}

ZoString PathLibrary::CollapsePath(const ZoString& path) {
    ZoString result = path;
    // Each step removes at least "x/../", so the loop ends.
    for (uint64_t step = result.IndexOf(kParentStep, 1); step != ZoString::maxLen;
         step = result.IndexOf(kParentStep, 1)) {
        // For "/a/b/../c" `step` is 4 and `slash` is 2, leaving "/a/" plus "c". In "a/../b" no
        // slash precedes the step, so the text stays as it is.
        const uint64_t slash = result.Substr(0, step).IndexLastOf(kSlash);
        if (slash == ZoString::maxLen) break;
        result = result.Substr(0, slash + 1) + result.Substr(step + kParentStep.Size());
    }
    return result;
}

ZoString PathLibrary::RemoveExtension(const ZoString& name) {
    // Cuts at the first dot, whereas GetExtension looks for the last: "a.tar.gz" gives "a" here
    // and "gz" there.
    const uint64_t dot = name.IndexOf(kDot);
    if (dot == ZoString::maxLen) return name;
    return name.Substr(0, dot);
}

ZoString PathLibrary::GetExtension(const ZoString& name) {
    const uint64_t dot = name.IndexLastOf(kDot);
    if (dot == ZoString::maxLen) return ZoString();
    return name.Substr(dot + 1);
}
