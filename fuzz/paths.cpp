// The path helpers, which compute on the text of a path without touching the disk. The input
// is a path and, after its first zero byte, a second name. Checked: the directory and file
// parts put together give the path back, the parent is a prefix of the path, joining puts
// exactly one "/" between its parts, collapsing never grows a path and is idempotent, and the
// extension helpers cut at the first and the last dot.
#include "Common/Utilities/PathLibrary.h"
#include "FuzzInput.h"

namespace {

std::string Std(const ZoString& s) {
    return std::string(s.ConstData(), s.Size());
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t pathSize = zero ? static_cast<size_t>(zero - data) : size;
    FuzzReader in(data, size);
    const HeapBytes pathBytes = in.Piece(pathSize);
    in.Byte();
    const HeapBytes nameBytes = in.Rest();
    const ZoString path(pathBytes.Data(), pathBytes.Size());
    const ZoString name(nameBytes.Data(), nameBytes.Size());
    const std::string p = pathBytes.String(), n = nameBytes.String();

    const std::string file = Std(PathLibrary::GetFileNameFromPath(path));
    const std::string directory = Std(PathLibrary::GetDirectoryWithoutFile(path));
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        FUZZ_CHECK(file == p && directory.empty());
    } else {
        FUZZ_CHECK(directory == p.substr(0, slash + 1));
        FUZZ_CHECK(slash + 1 == p.size() ? file == p : directory + file == p);
    }

    const std::string joined = Std(PathLibrary::GetDirectoryWithFile(path, name));
    FUZZ_CHECK(joined == (EndsWith(p, "/") ? p + n : p + "/" + n));
    const std::string trimmed = Std(PathLibrary::GetDirectoryPathWithoutLastSlash(path));
    FUZZ_CHECK(trimmed == (EndsWith(p, "/") ? p.substr(0, p.size() - 1) : p));
    const std::string parent = Std(PathLibrary::GetParentDir(path));
    FUZZ_CHECK(StartsWith(p, parent) && parent.size() < p.size() + (p.empty() ? 1 : 0));

    const ZoString collapsed = PathLibrary::CollapsePath(path);
    FUZZ_CHECK(collapsed.Size() <= path.Size());
    FUZZ_CHECK(PathLibrary::CollapsePath(collapsed) == collapsed);
    if (p.find("/../", 1) == std::string::npos) FUZZ_CHECK(Std(collapsed) == p);

    const std::string stem = Std(PathLibrary::RemoveExtension(name));
    const std::string extension = Std(PathLibrary::GetExtension(name));
    FUZZ_CHECK(stem == n.substr(0, n.find('.')));
    const size_t dot = n.rfind('.');
    FUZZ_CHECK(extension == (dot == std::string::npos ? std::string() : n.substr(dot + 1)));
    return 0;
}
