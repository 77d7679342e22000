// Property-list files as the library meets them: the input is written as a preference file
// in a temporary home and read back through the platform's preference reader and through
// the registry of the common library, with keys taken from the input. Every value that comes
// back must be well formed, the registry's two reading forms must agree, and a key that reads
// non-empty must be listed by EnumRegistryKeys.
#include "Common/Utilities/RegistryHelper.h"
#include "FuzzInput.h"

#include <GantryPlatform/Folders.h>
#include <GantryPlatform/Preferences.h>

#include <fstream>
#include <string>

namespace {

std::string gPreferences;

void SetUpHomeOnce() {
    if (!gPreferences.empty()) return;
    char pattern[] = "/tmp/gantry-fuzz-home-XXXXXX";
    const char* home = mkdtemp(pattern);
    FUZZ_CHECK(home);
    GantryTestSetHomeDirectory(home);
    const std::string machine = std::string(home) + "/machine";
    const std::string scratch = std::string(home) + "/scratch/";
    FUZZ_CHECK(GantryCreateFolderPath(scratch.c_str(), 0700) == 0);
    setenv("GANTRY_LOCAL_DOMAIN_ROOT", machine.c_str(), 1);
    RegistryHelper::TestSetScratchFolder(scratch.c_str());
    gPreferences = std::string(home) + "/Library/Preferences";
    FUZZ_CHECK(GantryCreateFolderPath(gPreferences.c_str(), 0700) == 0);
}

void WriteFile(const std::string& path, const HeapBytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.Data(), static_cast<std::streamsize>(bytes.Size()));
    FUZZ_CHECK(file.good());
}

void ReadThroughPreferences(const std::string& key) {
    CFStringRef keyString = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                                                    static_cast<CFIndex>(key.size()), kCFStringEncodingUTF8, false);
    CFStringRef domain = CFStringCreateWithCString(nullptr, "fuzz", kCFStringEncodingUTF8);
    CFTypeRef value = CFPreferencesCopyAppValue(keyString, domain);
    if (value) {
        const CFTypeID type = CFGetTypeID(value);
        FUZZ_CHECK(type == CFStringGetTypeID() || type == CFNumberGetTypeID() || type == CFBooleanGetTypeID());
        if (type == CFStringGetTypeID()) {
            const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(static_cast<CFStringRef>(value)),
                                                                   kCFStringEncodingUTF8) + 1;
            std::string text(static_cast<size_t>(size), '\0');
            CFStringGetCString(static_cast<CFStringRef>(value), &text[0], size, kCFStringEncodingUTF8);
        }
        CFRelease(value);
    }
    if (keyString) CFRelease(keyString);
    CFRelease(domain);
}

void ReadThroughRegistry(const std::string& key) {
    const ZoString path("fuzz");
    const ZoString zoKey(key.data(), key.size());
    const ZoString value = RegistryHelper::GetRegistryKey(path, zoKey);
    const std::set<ZoString> keys = RegistryHelper::EnumRegistryKeys(path);
    if (value.IsSet()) FUZZ_CHECK(keys.count(zoKey) == 1);

    char out[64];
    const bool copied = RegistryHelper::GetRegistryKey("fuzz", key.c_str(), out, sizeof out);
    if (key.find('\0') == std::string::npos) {
        // The array form also finds an empty value, which the string form cannot tell from none.
        if (value.IsSet()) FUZZ_CHECK(copied == (value.Size() < sizeof out));
        if (copied) FUZZ_CHECK(std::string(out) == std::string(value.ConstData(), value.Size()));
    }
    // Each read parses the file again: a few subkeys are enough to reach the subkey reader.
    int subkeys = 0;
    for (auto subkey = keys.begin(); subkey != keys.end() && subkeys < 3; ++subkey, ++subkeys)
        RegistryHelper::GetRegistrySubkeyValues(path, *subkey);
    RegistryHelper::GetRegistryKeyUnicode(path, zoKey);
    RegistryHelper::GetRegistryKeyBinary(path, zoKey);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpHomeOnce();
    FuzzReader in(data, size);
    const uint8_t keyChoice = in.Byte();
    static const char* const kKeys[] = {"DynamicLog", "key", "Value", ""};
    const std::string key = keyChoice < 192 ? kKeys[keyChoice % 4] : in.Piece(keyChoice % 16).String();
    const HeapBytes file = in.Rest();

    WriteFile(gPreferences + "/fuzz.plist", file);
    WriteFile(gPreferences + "/com.velmora.fuzz.plist", file);
    ReadThroughPreferences(key);
    ReadThroughRegistry(key);
    return 0;
}
