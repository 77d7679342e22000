#include "Common/Utilities/RegistryHelper.h"

#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/AtomicFile.h"
#include "Common/Utilities/Base64Codec.h"

#include <GantryShared/PlistText.h>
#include <GantryShared/Utf8.h>

#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/Preferences.h>

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

const char kDefaultScratchFolder[] = "/tmp/";
const char kNetworkFolder[] = "Network";
// File names hold at most 258 characters, and no more than the file system takes in one name
// (a longer name could never be written).
const size_t kFileNameLimit = 258 < NAME_MAX ? 258 : NAME_MAX;

std::string& ScratchFolderOverride() {
    static std::string folder;
    return folder;
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A text that can be stored: well-formed UTF-8 with no zero byte (a property-list string ends at
// the first zero, and XML cannot hold one).
bool IsStorable(const char* text, size_t size) {
    return text && !std::memchr(text, 0, size) && gantry::utf8::IsValid(text, size);
}

bool IsStorable(const char* text) {
    return text && gantry::utf8::IsValid(text, std::strlen(text));
}

bool IsStorable(const ZoString& text) {
    return IsStorable(text.ConstData(), MemorySize(text.Size()));
}

std::string NormalizedName(const char* path) {
    char normalized[RegistryHelper::kNormalizedSize];
    RegistryHelper::Normalize(normalized, path);
    return normalized;
}

std::string FileNameFor(const char* path) {
    const std::string name = "com.velmora." + NormalizedName(path) + ".plist";
    return name.size() > kFileNameLimit ? name.substr(0, kFileNameLimit) : name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The whole content of an open regular file; false when it is no regular file, too large for
// the property-list parser, or cannot be read.
bool ReadOpenFile(int fd, std::string& bytes) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        return false;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return bytes.size() <= UINT32_MAX;
        bytes.append(buffer, static_cast<size_t>(got));
        if (bytes.size() > UINT32_MAX) return false;
    }
}

PlistPtr ParseRootDictionary(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owned(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return nullptr;
    return owned;
}

// A preferences file is read only when it can be trusted: a regular file (a link in its place
// is not followed, the writes below never follow one either, so reads and writes always mean
// the same file), owned by the process's real user, by root or by the folder's owner (who may
// replace it anyway), and writable by no one else. The checks are made on the opened file, so
// it cannot be swapped between check and read. Non-blocking, so that a pipe in place of the
// file cannot hold the caller.
bool IsTrustedFile(const struct stat& file, const struct stat& folder) {
    return S_ISREG(file.st_mode) &&
           (file.st_uid == ::getuid() || file.st_uid == 0 || file.st_uid == folder.st_uid) &&
           (file.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

PlistPtr ReadDictionaryFile(const std::string& folder, const std::string& fileName) {
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return nullptr;
    const int fd = ::open(JoinPath(folder, fileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool trusted = ::fstat(fd, &st) == 0 && IsTrustedFile(st, folderStat);
    std::string bytes;
    const bool read = trusted && ReadOpenFile(fd, bytes);
    ::close(fd);
    return read ? ParseRootDictionary(bytes) : nullptr;
}

PlistPtr ReadScratchDictionary(const std::string& fileName) {
    const std::string& override = ScratchFolderOverride();
    return ReadDictionaryFile(override.empty() ? kDefaultScratchFolder : override, fileName);
}

// The domain's preferences folder; false when it cannot be found (or, with create, made).
bool FindPreferencesFolder(short domain, bool create, std::string& folder) {
    char path[4096];
    if (GantryFindFolder(domain, kPreferencesFolderType, create, path, sizeof(path)) != noErr) return false;
    folder = path;
    return true;
}

PlistPtr GetDictionaryAtPath(const std::string& folder, const std::string& fileName) {
    return ReadDictionaryFile(folder, fileName);
}

PlistPtr GetDictionaryAtDomain(short domain, const std::string& fileName) {
    std::string folder;
    if (!FindPreferencesFolder(domain, false, folder)) return nullptr;
    return GetDictionaryAtPath(folder, fileName);
}

PlistPtr GetDictionaryInNetworkFolder(const std::string& fileName) {
    std::string folder;
    if (!FindPreferencesFolder(kLocalDomain, false, folder)) return nullptr;
    return GetDictionaryAtPath(JoinPath(folder, kNetworkFolder), fileName);
}

// The root dictionary of read place 1 to 4 (scratch, user, machine, machine's network folder).
PlistPtr ReadPlace(int place, const std::string& fileName) {
    switch (place) {
    case 1:
        return ReadScratchDictionary(fileName);
    case 2:
        return GetDictionaryAtDomain(kUserDomain, fileName);
    case 3:
        return GetDictionaryAtDomain(kLocalDomain, fileName);
    default:
        return GetDictionaryInNetworkFolder(fileName);
    }
}

const int kReadPlaces = 4;
const int kEnumeratedPlaces = 3;

// The string under exactly `key`, read with its real length; a text that cannot be stored
// (a zero byte inside, not UTF-8) counts as missing.
bool GetString(plist_t dictionary, const char* key, std::string& value) {
    std::string text;
    if (!gantry::plisttext::StringBytes(gantry::plisttext::DictionaryItem(dictionary, key), text) ||
        !IsStorable(text.data(), text.size()))
        return false;
    value = std::move(text);
    return true;
}

// The string value of `key` in the first place that has one.
bool FindRegistryKey(const ZoString& path, const ZoString& key, std::string& value) {
    if (!IsStorable(path) || !IsStorable(key)) return false;
    const std::string fileName = FileNameFor(path.ConstData());
    // Place by place: a later file is opened only when the earlier ones lack the key.
    for (int place = 1; place <= kReadPlaces; ++place) {
        PlistPtr dictionary = ReadPlace(place, fileName);
        if (GetString(dictionary.get(), key.ConstData(), value)) return true;
    }
    return false;
}

// Adds each non-empty key that can be stored as text.
void AppendKeyName(plist_t dictionary, std::set<ZoString>& keys) {
    gantry::plisttext::ForEachItem(dictionary, [&](const std::string& key, plist_t) {
        if (!key.empty() && IsStorable(key.data(), key.size())) keys.insert(ZoString(key.data(), key.size()));
        return true;
    });
}

// The owner and group of the folder that holds the file, and the folder's permission bits
// without write for group and others and without any execute bit: a preference file is never
// one that someone other than its owner may change. Set on the new file's descriptor before it
// takes its name, so no other file can be given away in its place. A failed change of owner
// keeps the process's (only root may give a file away).
void FixPermissions(int fd, const struct stat& folder) {
    if (::fchown(fd, folder.st_uid, folder.st_gid) != 0) {
        // Not permitted to give the file away: keep the owner, still align the mode.
    }
    ::fchmod(fd, folder.st_mode & 0644);
}

// Atomically replaces folder/fileName with `bytes`, with the attributes of FixPermissions.
bool ReplaceFile(const std::string& folder, const std::string& fileName, const char* bytes, size_t size) {
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return false;
    AtomicFile file(JoinPath(folder, fileName));
    if (!file.Write(bytes, size)) return false;
    FixPermissions(file.Descriptor(), folderStat);
    return file.Commit();
}

// Lets readers through the platform's preference functions see the new content.
void FlushPreferencesCache(const char* name) {
    const std::string identifier = "com.velmora." + NormalizedName(name);
    CFStringRef application =
        CFStringCreateWithCString(kCFAllocatorDefault, identifier.c_str(), kCFStringEncodingUTF8);
    if (!application) return;
    CFPreferencesAppSynchronize(application);
    CFRelease(application);
}

// A copy of a parsed tree that the XML writer can hold. libplist's own copy is not used: it
// copies a text only up to a zero byte but keeps the text's length, and the writer then reads
// past the copy. XML cannot hold a zero byte, so an entry whose key or text holds one (it reads
// as missing already) is left out; everything else is kept.
plist_t WritableCopy(plist_t node) {
    std::string text;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        if (!gantry::plisttext::StringBytes(node, text) || text.find('\0') != std::string::npos)
            return nullptr;
        return plist_new_string(text.c_str());
    case PLIST_DICT: {
        plist_t copy = plist_new_dict();
        gantry::plisttext::ForEachItem(node, [&](const std::string& key, plist_t value) {
            if (key.find('\0') != std::string::npos) return true;
            if (plist_t item = WritableCopy(value)) plist_dict_set_item(copy, key.c_str(), item);
            return true;
        });
        return copy;
    }
    case PLIST_ARRAY: {
        plist_t copy = plist_new_array();
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            if (plist_t item = WritableCopy(plist_array_get_item(node, i)))
                plist_array_append_item(copy, item);
        return copy;
    }
    case PLIST_KEY:
    case PLIST_NONE:
        return nullptr;
    default:
        // Numbers, booleans, dates, data and identifiers hold no text.
        return plist_copy(node);
    }
}

// Reads the file in `folder`, lets `change` edit its root dictionary (an empty one when there
// is none) and writes it back as XML, then flushes the preference cache. Refused, with nothing
// written, when something in the file's place is not what reads would take (a link, a folder, a
// file that others may change): replacing it would lose the keys it holds without their ever
// having been read.
bool WriteRegistryFile(const std::string& folder, const char* path,
                       const std::function<void(plist_t)>& change) {
    const std::string fileName = FileNameFor(path);
    struct stat st;
    struct stat folderStat;
    if (::lstat(JoinPath(folder, fileName).c_str(), &st) == 0 &&
        (::stat(folder.c_str(), &folderStat) != 0 || !IsTrustedFile(st, folderStat)))
        return false;
    PlistPtr existing = ReadDictionaryFile(folder, fileName);
    PlistPtr root(existing ? WritableCopy(existing.get()) : plist_new_dict());
    if (!root) return false;
    change(root.get());
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const bool written = xml && ReplaceFile(folder, fileName, xml, length);
    if (xml) plist_to_xml_free(xml);
    FlushPreferencesCache(path);
    return written;
}

bool IsExistingFolder(const char* folder) {
    struct stat st;
    return folder && folder[0] && ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

void SetKey(plist_t root, const char* key, const char* value) {
    plist_dict_set_item(root, key, plist_new_string(value));
}

void SetSubkeyValue(plist_t root, const char* subkey, const char* key, const char* value) {
    plist_t current = plist_dict_get_item(root, subkey);
    if (current && plist_get_node_type(current) == PLIST_DICT) {
        plist_dict_set_item(current, key, plist_new_string(value));
        return;
    }
    plist_t dictionary = plist_new_dict();
    plist_dict_set_item(dictionary, key, plist_new_string(value));
    plist_dict_set_item(root, subkey, dictionary);
}

bool WriteKeyInFolder(const std::string& folder, const char* path, const char* key, const char* value) {
    return WriteRegistryFile(folder, path, [&](plist_t root) { SetKey(root, key, value); });
}

bool WriteSubkeyInFolder(const std::string& folder, const char* path, const char* subkey, const char* key,
                         const char* value) {
    return WriteRegistryFile(folder, path, [&](plist_t root) { SetSubkeyValue(root, subkey, key, value); });
}

int HexDigitValue(char c) {
    // As the stored form defines it: below ':' a digit, anything else counted from '7' (so "A"
    // to "F" give 10 to 15).
    return c < ':' ? c - '0' : c - '7';
}

} // namespace

void RegistryHelper::TestSetScratchFolder(const char* folderOrNull) {
    ScratchFolderOverride() = folderOrNull ? folderOrNull : "";
}

void RegistryHelper::Normalize(char* out, const char* path) {
    if (!out) return;
    int length = 0;
    for (const char* c = path; c && *c && length < kNormalizedSize - 1; ++c) {
        const char ch = *c;
        if (ch >= 'A' && ch <= 'Z') {
            out[length++] = static_cast<char>(ch - 'A' + 'a');
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' ||
                   ch == '-') {
            out[length++] = ch;
        } else if (ch == '/' || ch == '\\') {
            out[length++] = '.';
        }
    }
    out[length] = '\0';
}

ZoString RegistryHelper::EncodeToHex(const ZoString& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    ZoString text;
    if (bytes.IsEmpty() || bytes.Size() > (ZoString::maxLen - 1) / 2) return text;
    try {
        std::string hex(MemorySize(bytes.Size()) * 2, '\0');
        for (size_t i = 0; i < hex.size() / 2; ++i) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            hex[2 * i] = kDigits[byte >> 4];
            hex[2 * i + 1] = kDigits[byte & 0x0F];
        }
        text.init(hex.data(), hex.size());
    } catch (const std::exception&) {
        text.Clear();
    }
    return text;
}

ZoString RegistryHelper::DecodeFromHex(const ZoString& text) {
    ZoString bytes;
    if (text.IsEmpty() || text.Size() % 2 != 0) return bytes;
    try {
        std::string decoded(MemorySize(text.Size() / 2), '\0');
        for (size_t i = 0; i < decoded.size(); ++i) {
            const unsigned high = static_cast<unsigned>(HexDigitValue(text[2 * i]));
            const unsigned low = static_cast<unsigned>(HexDigitValue(text[2 * i + 1]));
            decoded[i] = static_cast<char>((high * 16 + low) & 0xFF);
        }
        bytes.init(decoded.data(), decoded.size());
    } catch (const std::exception&) {
        bytes.Clear();
    }
    return bytes;
}

std::set<ZoString> RegistryHelper::EnumRegistryKeys(const ZoString& path) {
    std::set<ZoString> keys;
    if (!IsStorable(path)) return keys;
    try {
        const std::string fileName = FileNameFor(path.ConstData());
        for (int place = 1; place <= kEnumeratedPlaces; ++place) {
            PlistPtr dictionary = ReadPlace(place, fileName);
            if (dictionary) AppendKeyName(dictionary.get(), keys);
        }
    } catch (const std::exception&) {
        keys.clear();
    }
    return keys;
}

ZoString RegistryHelper::GetRegistryKey(const ZoString& path, const ZoString& key) {
    try {
        std::string value;
        if (FindRegistryKey(path, key, value)) return ZoString(value.data(), value.size());
    } catch (const std::exception&) {
    }
    return ZoString();
}

bool RegistryHelper::GetRegistryKey(const char* path, const char* key, char* out, int outSize) {
    if (!path || !key || !out || outSize <= 0) return false;
    try {
        std::string value;
        if (!FindRegistryKey(ZoString(path), ZoString(key), value)) return false;
        if (value.size() + 1 > static_cast<size_t>(outSize)) return false;
        std::memcpy(out, value.c_str(), value.size() + 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

ZoUnicodeString RegistryHelper::GetRegistryKeyUnicode(const ZoString& path, const ZoString& key) {
    ZoUnicodeString result;
    const ZoString value = GetRegistryKey(path, key);
    result.FromUTF8(value.ConstData(), value.Size());
    return result;
}

ZoMemoryBuffer RegistryHelper::GetRegistryKeyBinary(const ZoString& path, const ZoString& key) {
    return Base64Codec::Decode(GetRegistryKey(path, key));
}

std::map<ZoString, ZoString> RegistryHelper::GetRegistrySubkeyValues(const ZoString& path,
                                                                     const ZoString& subkey) {
    std::map<ZoString, ZoString> values;
    if (!IsStorable(path) || !IsStorable(subkey)) return values;
    try {
        const std::string fileName = FileNameFor(path.ConstData());
        for (int place = 1; place <= kReadPlaces; ++place) {
            PlistPtr root = ReadPlace(place, fileName);
            plist_t dictionary = gantry::plisttext::DictionaryItem(root.get(), subkey.ConstData());
            if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) continue;
            gantry::plisttext::ForEachItem(dictionary, [&](const std::string& name, plist_t node) {
                std::string text;
                if (!name.empty() && IsStorable(name.data(), name.size()) &&
                    gantry::plisttext::StringBytes(node, text) && IsStorable(text.data(), text.size()))
                    values[ZoString(name.data(), name.size())] = ZoString(text.data(), text.size());
                return true;
            });
            break;
        }
    } catch (const std::exception&) {
        values.clear();
    }
    return values;
}

ZoString RegistryHelper::GetRegistryKeyAtPath(const ZoString& path, const ZoString& key,
                                              const ZoString& folder) {
    if (!IsStorable(path) || !IsStorable(key) || folder.IsEmpty() ||
        std::memchr(folder.Data(), 0, MemorySize(folder.Size())))
        return ZoString();
    try {
        PlistPtr dictionary = GetDictionaryAtPath(folder.ConstData(), FileNameFor(path.ConstData()));
        std::string value;
        if (GetString(dictionary.get(), key.ConstData(), value)) return ZoString(value.data(), value.size());
    } catch (const std::exception&) {
    }
    return ZoString();
}

bool RegistryHelper::SetRegistryKey(const char* path, const char* key, const char* value, short domain) {
    if (!IsStorable(path) || !IsStorable(key) || !IsStorable(value)) return false;
    try {
        std::string folder;
        if (!FindPreferencesFolder(domain, true, folder)) return false;
        return WriteKeyInFolder(folder, path, key, value);
    } catch (const std::exception&) {
        return false;
    }
}

bool RegistryHelper::SetRegistryKey(const ZoString& path, const ZoString& key, const ZoString& value) {
    if (!IsStorable(path) || !IsStorable(key) || !IsStorable(value)) return false;
    return SetRegistryKey(path.ConstData(), key.ConstData(), value.ConstData(), kUserDomain);
}

bool RegistryHelper::FullSetRegistryKey(const ZoString& path, const ZoString& key, const ZoString& value) {
    if (IsStorable(path) && IsStorable(key) && IsStorable(value))
        SetRegistryKey(path.ConstData(), key.ConstData(), value.ConstData(), kLocalDomain);
    return SetRegistryKey(path, key, value);
}

bool RegistryHelper::RemoveRegistryKeyValue(const ZoString& path, const ZoString& key) {
    return SetRegistryKey(path, key, ZoString());
}

bool RegistryHelper::SetRegistryKeyUnicode(const ZoString& path, const ZoString& key,
                                           const ZoUnicodeString& value) {
    const ZoString text = value.ToUTF8();
    // A value with a character that has no UTF-8 form is not stored as an empty one.
    if (value.IsSet() && text.IsEmpty()) return false;
    return SetRegistryKey(path, key, text);
}

bool RegistryHelper::SetRegistryKeyBinary(const ZoString& path, const ZoString& key,
                                          const ZoMemoryBuffer& buffer) {
    ZoString text;
    if (!Base64Codec::Encode(buffer, text)) return false;
    return SetRegistryKey(path, key, text);
}

bool RegistryHelper::SetRegistrySubkey(const char* path, const char* subkey, const char* key,
                                       const char* value, short domain) {
    if (!IsStorable(path) || !IsStorable(subkey) || !IsStorable(key) || !IsStorable(value)) return false;
    try {
        std::string folder;
        if (!FindPreferencesFolder(domain, true, folder)) return false;
        return WriteSubkeyInFolder(folder, path, subkey, key, value);
    } catch (const std::exception&) {
        return false;
    }
}

bool RegistryHelper::SetRegistrySubkey(const ZoString& path, const ZoString& subkey, const ZoString& key,
                                       const ZoString& value, short domain) {
    if (!IsStorable(path) || !IsStorable(subkey) || !IsStorable(key) || !IsStorable(value)) return false;
    return SetRegistrySubkey(path.ConstData(), subkey.ConstData(), key.ConstData(), value.ConstData(),
                             domain);
}

bool RegistryHelper::SetRegistryKeyAtPath(const char* path, const char* key, const char* value,
                                          const char* folder) {
    if (!IsStorable(path) || !IsStorable(key) || !IsStorable(value) || !IsExistingFolder(folder))
        return false;
    try {
        return WriteKeyInFolder(folder, path, key, value);
    } catch (const std::exception&) {
        return false;
    }
}

bool RegistryHelper::SetRegistryKeyAtPath(const ZoString& path, const ZoString& key, const ZoString& value,
                                          const ZoString& folder) {
    if (path.IsEmpty() || key.IsEmpty()) return false;
    if (!IsStorable(path) || !IsStorable(key) || !IsStorable(value) ||
        std::memchr(folder.ConstData(), 0, MemorySize(folder.Size())))
        return false;
    return SetRegistryKeyAtPath(path.ConstData(), key.ConstData(), value.ConstData(), folder.ConstData());
}

bool RegistryHelper::SetRegistrySubkeyAtPath(const char* path, const char* subkey, const char* key,
                                             const char* value, const char* folder) {
    if (!IsStorable(path) || !IsStorable(subkey) || !IsStorable(key) || !IsStorable(value) ||
        !IsExistingFolder(folder))
        return false;
    try {
        return WriteSubkeyInFolder(folder, path, subkey, key, value);
    } catch (const std::exception&) {
        return false;
    }
}
