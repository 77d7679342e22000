// RegistryHelper: named string values kept in property-list files in the preferences folders.
//
// A registry path (Common, Effects/Blur) selects the file "com.velmora.<normalised path>.plist";
// its root dictionary maps keys to strings and subkeys to dictionaries of strings. Reads look in
// four places and take the first file that holds the entry with the right kind of value:
//   1. the scratch folder "/tmp/", 2. the user's preferences folder, 3. the machine's,
//   4. the machine's "Network" subfolder.
// In every place (and in the folder of the "at path" reads) a file is read only when it is a
// regular file, not a link, owned by the process's real user, by root or by the folder's owner,
// and writable by nobody else: anyone may create files in "/tmp/".
// Writes go to one place, as an XML property list written to a temporary file in the same folder
// and renamed over the old one, the new file already carrying its owner and mode (the folder's
// owner and group, the folder's read and write bits without write for group and others, no
// execute bits). A write is refused when a link or anything but a regular file is in the file's
// place, as the reads would not have read it.
// Binary values are stored as Base64 text, wide values as UTF-8.
//
// All members are static and keep no state between calls; nothing is logged. Texts must be
// UTF-8 without zero bytes: anything else reads as missing and fails to write. Strings and keys
// of a file are read with their real length, so one holding a zero byte is missing, never cut.
#ifndef GANTRY_UTILITIES_REGISTRYHELPER_H
#define GANTRY_UTILITIES_REGISTRYHELPER_H

#include "Common/Utilities/ZoMemoryBuffer.h"
#include "Common/Utilities/ZoString.h"
#include "Common/Utilities/ZoUnicodeString.h"

#include <GantryPlatform/Folders.h>

#include <map>
#include <set>

class RegistryHelper {
public:
    // Size of Normalize's output buffer, terminator included.
    static constexpr int kNormalizedSize = 260;

    // Letters in lower case; digits, ".", "_" and "-" as they are; "/" and "\" as "."; every
    // other character dropped; at most kNormalizedSize - 1 characters and a zero.
    static void Normalize(char* out, const char* path);

    // Two upper-case hexadecimal digits per byte, high half first.
    static ZoString EncodeToHex(const ZoString& bytes);
    // Pairs of digits back to bytes; text of odd or zero length gives an empty result.
    static ZoString DecodeFromHex(const ZoString& text);

    // The non-empty keys (subkeys included) of the file in places 1 to 3, sorted, once each.
    static std::set<ZoString> EnumRegistryKeys(const ZoString& path);
    static ZoString GetRegistryKey(const ZoString& path, const ZoString& key);
    // Copies the value and a zero into `out` when one was found and fits in outSize characters;
    // otherwise false with `out` untouched.
    static bool GetRegistryKey(const char* path, const char* key, char* out, int outSize);
    static ZoUnicodeString GetRegistryKeyUnicode(const ZoString& path, const ZoString& key);
    static ZoMemoryBuffer GetRegistryKeyBinary(const ZoString& path, const ZoString& key);
    // The string values of the subkey's dictionary in the first place that has the subkey;
    // empty keys left out.
    static std::map<ZoString, ZoString> GetRegistrySubkeyValues(const ZoString& path, const ZoString& subkey);
    // The value in the file in `folder` only.
    static ZoString GetRegistryKeyAtPath(const ZoString& path, const ZoString& key, const ZoString& folder);

    // Writes into the domain's preferences folder, creating the folder when missing. True when
    // the file was written.
    static bool SetRegistryKey(const char* path, const char* key, const char* value, short domain);
    static bool SetRegistryKey(const ZoString& path, const ZoString& key, const ZoString& value);
    // The machine's folder, then the user's; the user's result.
    static bool FullSetRegistryKey(const ZoString& path, const ZoString& key, const ZoString& value);
    // Sets the value to an empty string; the key stays in the file.
    static bool RemoveRegistryKeyValue(const ZoString& path, const ZoString& key);
    static bool SetRegistryKeyUnicode(const ZoString& path, const ZoString& key,
                                      const ZoUnicodeString& value);
    static bool SetRegistryKeyBinary(const ZoString& path, const ZoString& key, const ZoMemoryBuffer& buffer);
    static bool SetRegistrySubkey(const char* path, const char* subkey, const char* key, const char* value,
                                  short domain);
    static bool SetRegistrySubkey(const ZoString& path, const ZoString& subkey, const ZoString& key,
                                  const ZoString& value, short domain = kUserDomain);
    // Writes into the file in an existing `folder`; nothing is created but the file.
    static bool SetRegistryKeyAtPath(const char* path, const char* key, const char* value,
                                     const char* folder);
    // False at once for an empty path or key.
    static bool SetRegistryKeyAtPath(const ZoString& path, const ZoString& key, const ZoString& value,
                                     const ZoString& folder);
    static bool SetRegistrySubkeyAtPath(const char* path, const char* subkey, const char* key,
                                        const char* value, const char* folder);

    // Test only: the folder to read as place 1 instead of "/tmp/" (null restores it). Not thread
    // safe; set it before the calls it is meant for.
    static void TestSetScratchFolder(const char* folderOrNull);
};

#endif
