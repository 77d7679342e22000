// Application preferences read from property lists with libplist.

#include <GantryPlatform/Preferences.h>

#include "CFRuntime.h"
#include "FolderPaths.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Larger files are not preference files; libplist takes a 32-bit length.
constexpr std::streamoff kMaxPreferenceFileSize = 64 << 20;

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

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    const std::streamoff size = file.tellg();
    if (size <= 0 || size > kMaxPreferenceFileSize) return std::nullopt;
    std::string data(static_cast<size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(&data[0], size)) return std::nullopt;
    return data;
}

CFTypeRef ValueFromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        CFTypeRef value =
            text ? CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8) : nullptr;
        std::free(text);
        return value;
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
    const std::optional<std::string> data = ReadFile(folder + "/" + *application + ".plist");
    if (!data) return nullptr;

    plist_t root = nullptr;
    plist_from_memory(data->data(), static_cast<uint32_t>(data->size()), &root);
    if (!root) return nullptr;
    CFTypeRef value = nullptr;
    if (plist_get_node_type(root) == PLIST_DICT) {
        if (plist_t item = plist_dict_get_item(root, keyText->c_str())) value = ValueFromNode(item);
    }
    plist_free(root);
    return value;
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID) {
    return applicationID && CFGetTypeID(applicationID) == CFStringGetTypeID();
}

} // extern "C"
