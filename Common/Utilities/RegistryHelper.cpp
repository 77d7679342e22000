#include "Common/Utilities/RegistryHelper.h"

#include "Common/Utilities/Base64Codec.h"
#include "Common/Utilities/Utf8Codec.h"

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
    return text && !std::memchr(text, 0, size) && Utf8Codec::IsValid(text, size);
}

bool IsStorable(const char* text) {
    return text && Utf8Codec::IsValid(text, std::strlen(text));
}

bool IsStorable(const ZoString& text) {
    return IsStorable(text.ConstData(), text.Size());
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

// A file's root dictionary; null when the file is missing, unreadable or holds no dictionary.
PlistPtr ReadDictionaryFile(const std::string& file, bool followLinks) {
    // Non-blocking, so that a pipe in place of the file cannot hold the caller.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    std::string bytes;
    const bool read = ReadOpenFile(fd, bytes);
    ::close(fd);
    return read ? ParseRootDictionary(bytes) : nullptr;
}

// The scratch folder can be written by every user, so a file there is trusted only when it is a
// regular file (not a link) owned by the real user or by root and writable by no one else. The
// checks are made on the opened file, so it cannot be swapped between check and read.
PlistPtr ReadScratchDictionary(const std::string& fileName) {
    const std::string& override = ScratchFolderOverride();
    const std::string file = JoinPath(override.empty() ? kDefaultScratchFolder : override, fileName);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         (st.st_uid == ::getuid() || st.st_uid == 0) &&
                         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    std::string bytes;
    const bool read = trusted && ReadOpenFile(fd, bytes);
    ::close(fd);
    return read ? ParseRootDictionary(bytes) : nullptr;
}

// The domain's preferences folder; false when it cannot be found (or, with create, made).
bool FindPreferencesFolder(short domain, bool create, std::string& folder) {
    char path[4096];
    if (GantryFindFolder(domain, kPreferencesFolderType, create, path, sizeof(path)) != noErr) return false;
    folder = path;
    return true;
}

PlistPtr GetDictionaryAtPath(const std::string& folder, const std::string& fileName) {
    return ReadDictionaryFile(JoinPath(folder, fileName), true);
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

bool GetString(plist_t dictionary, const char* key, std::string& value) {
    plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING) return false;
    char* text = nullptr;
    plist_get_string_val(node, &text);
    if (!text) return false;
    value = text;
    std::free(text);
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

void AppendKeyName(plist_t dictionary, std::set<ZoString>& keys) {
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    if (!iterator) return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        if (key && key[0]) keys.insert(ZoString(key));
        std::free(key);
    }
    std::free(iterator);
}

// Atomically replaces folder/fileName with `bytes`: a temporary file in the same folder, renamed
// over the target. A link at the target is replaced by the new file, never written through.
bool ReplaceFile(const std::string& folder, const std::string& fileName, const char* bytes, size_t size) {
    // A short name of its own: the file's name may already take all the room a name has.
    std::string temporary = JoinPath(folder, ".com.velmora.XXXXXX");
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) done += static_cast<size_t>(written);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), JoinPath(folder, fileName).c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Gives the file the owner, group and permission bits of the folder that holds it, so a file
// written into a shared folder takes that folder's ownership and access. Special bits (set-user,
// set-group, sticky) are not carried over. The file is opened without following links and must
// be a regular file. Errors are ignored.
void FixPermissions(const std::string& folder, const std::string& file) {
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat fileStat;
    if (::fstat(fd, &fileStat) == 0 && S_ISREG(fileStat.st_mode)) {
        if (::fchown(fd, folderStat.st_uid, folderStat.st_gid) != 0) {
            // Not permitted to give the file away: keep the owner, still align the mode.
        }
        ::fchmod(fd, folderStat.st_mode & 0777);
    }
    ::close(fd);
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

// Reads the file in `folder`, lets `change` edit a mutable copy of its root dictionary (an empty
// one when there is none) and writes it back as XML, then fixes the file's attributes and
// flushes the preference cache.
bool WriteRegistryFile(const std::string& folder, const char* path,
                       const std::function<void(plist_t)>& change) {
    const std::string fileName = FileNameFor(path);
    // The old content is taken only from a file in place, not from what a link there names.
    PlistPtr existing = ReadDictionaryFile(JoinPath(folder, fileName), false);
    PlistPtr root(existing ? plist_copy(existing.get()) : plist_new_dict());
    if (!root) return false;
    change(root.get());
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const bool written = xml && ReplaceFile(folder, fileName, xml, length);
    if (xml) plist_to_xml_free(xml);
    FixPermissions(folder, JoinPath(folder, fileName));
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
    plist_t dictionary =
        current && plist_get_node_type(current) == PLIST_DICT ? plist_copy(current) : plist_new_dict();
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
        std::string hex(bytes.Size() * 2, '\0');
        for (uint64_t i = 0; i < bytes.Size(); ++i) {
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
        std::string decoded(text.Size() / 2, '\0');
        for (uint64_t i = 0; i < decoded.size(); ++i) {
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
            plist_t dictionary = root ? plist_dict_get_item(root.get(), subkey.ConstData()) : nullptr;
            if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) continue;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(dictionary, &iterator);
            for (; iterator;) {
                char* name = nullptr;
                plist_t node = nullptr;
                plist_dict_next_item(dictionary, iterator, &name, &node);
                if (!node) {
                    std::free(name);
                    break;
                }
                if (name && name[0] && plist_get_node_type(node) == PLIST_STRING) {
                    char* text = nullptr;
                    plist_get_string_val(node, &text);
                    if (text) values[ZoString(name)] = ZoString(text);
                    std::free(text);
                }
                std::free(name);
            }
            std::free(iterator);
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
        std::memchr(folder.Data(), 0, folder.Size()))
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
        std::memchr(folder.ConstData(), 0, folder.Size()))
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
