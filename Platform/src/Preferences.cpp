// Application preferences read from property lists with libplist.

#include <GantryPlatform/Preferences.h>

#include "CFRuntime.h"
#include "FolderPaths.h"

#include <GantryShared/PlistText.h>

#include <plist/plist.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Larger files are not preference files; libplist takes a 32-bit length.
constexpr off_t kMaxPreferenceFileSize = 64 << 20;

// The UTF-8 text of a string without an embedded zero, which would cut the
// name short as a C string.
std::optional<std::string> PlainText(CFStringRef str) {
    if (!str || CFGetTypeID(str) != CFStringGetTypeID() || !str->utf8Valid) return std::nullopt;
    if (std::strlen(str->utf8.c_str()) != str->utf8.size()) return std::nullopt;
    return str->utf8;
}

// An application ID names a file inside the preferences folder, never a path.
bool IsFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The name of the domain's file in the folder. Domain names are matched without regard to
// case, as on the platform the preferences come from: the file of "com.velmora.Common" may be
// com.velmora.common.plist. An entry of exactly the name comes first, then the first of the
// others in byte order.
std::string DomainFileName(const std::string& folder, const std::string& application) {
    const std::string exact = application + ".plist";
    struct stat st;
    if (::lstat((folder + "/" + exact).c_str(), &st) == 0) return exact;
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (::strcasecmp(name, exact.c_str()) == 0 && (found.empty() || found.compare(name) > 0))
                found = name;
        }
        ::closedir(dir);
    }
    return found.empty() ? exact : found;
}

// The content of a regular file. A link in place of the file is not followed (the registry
// that writes these files replaces no link either, so reads and writes always mean the same
// file), and a pipe cannot hold the caller.
std::optional<std::string> ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> data;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        st.st_size <= kMaxPreferenceFileSize) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        if (done == bytes.size()) data = std::move(bytes);
    }
    ::close(fd);
    return data;
}

CFTypeRef ValueFromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // With its real length: a zero byte inside the text is kept, and text that is not
        // UTF-8 gives no value.
        std::string text;
        if (!gantry::plisttext::StringBytes(node, text)) return nullptr;
        return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
    }
    case PLIST_UINT: {
        // libplist keeps every integer in 64 bits; negative values come back
        // in two's complement.
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        int64_t value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value);
    }
    case PLIST_REAL: {
        double value = 0.0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? kCFBooleanTrue : kCFBooleanFalse;
    }
    default:
        return nullptr; // dates, data, arrays and dictionaries are not offered
    }
}

} // namespace

extern "C" {

CFTypeRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID) {
    const std::optional<std::string> keyText = PlainText(key);
    const std::optional<std::string> application = PlainText(applicationID);
    if (!keyText || !application || !IsFileName(*application)) return nullptr;

    std::string folder;
    if (gantry::platform::StandardFolderPath(kUserDomain, kPreferencesFolderType, &folder) != noErr)
        return nullptr;
    const std::optional<std::string> data = ReadFile(folder + "/" + DomainFileName(folder, *application));
    if (!data) return nullptr;

    plist_t root = nullptr;
    plist_from_memory(data->data(), static_cast<uint32_t>(data->size()), &root);
    if (!root) return nullptr;
    CFTypeRef value = nullptr;
    if (plist_get_node_type(root) == PLIST_DICT) {
        if (plist_t item = gantry::plisttext::DictionaryItem(root, *keyText)) value = ValueFromNode(item);
    }
    plist_free(root);
    return value;
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID) {
    return applicationID && CFGetTypeID(applicationID) == CFStringGetTypeID();
}

} // extern "C"
