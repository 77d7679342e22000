// The preference-file registry over files made in a temporary folder: the user's home, the
// machine's root and the scratch folder all point into it.
#include "Common/Utilities/RegistryHelper.h"

#include "AsNobody.h"
#include "TempFolder.h"
#include "ZoStringText.h"

#include "Common/Logging/DynamicLog.h"

#include <GantryPlatform/Folders.h>
#include <GantryPlatform/Preferences.h>

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>
#include <random>
#include <string>

namespace {

// Runs once after the next successful rename, as an attacker watching the folder would.
std::function<void(const char* target)> g_afterRename;

} // namespace

// Every rename of the library in this program comes here first (the executable's definition
// comes before the C library's).
extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    if (result == 0 && g_afterRename) {
        const auto hook = std::move(g_afterRename);
        g_afterRename = nullptr;
        hook(to);
    }
    return result;
}

namespace {

std::string DataFile(const char* name) {
    return std::string(GANTRY_PLIST_TEST_DATA) + "/" + name;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        home = folder.Sub("home");
        machine = folder.Sub("machine");
        scratch = folder.Sub("scratch");
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(machine.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
        GantryTestSetHomeDirectory(home.c_str());
        ::setenv("GANTRY_LOCAL_DOMAIN_ROOT", machine.c_str(), 1);
        RegistryHelper::TestSetScratchFolder(scratch.c_str());
    }
    void TearDown() override {
        RegistryHelper::TestSetScratchFolder(nullptr);
        ::unsetenv("GANTRY_LOCAL_DOMAIN_ROOT");
        GantryTestSetHomeDirectory(nullptr);
    }

    std::string UserPreferences() const { return home + "/Library/Preferences"; }
    // One of the saved crash inputs as the user's file of the "Common" path.
    void PlaceUserFile(const char* dataFile) const {
        const std::string user = UserPreferences() + "/" + fileName;
        std::filesystem::create_directories(UserPreferences());
        std::filesystem::copy_file(DataFile(dataFile), user,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string MachinePreferences() const { return machine + "/Library/Preferences"; }

    // Writes a property list whose root holds the given string values.
    static void WriteStrings(const std::string& file, const std::map<std::string, std::string>& values,
                             bool binary = false, mode_t mode = 0600) {
        plist_t root = plist_new_dict();
        for (const auto& entry : values)
            plist_dict_set_item(root, entry.first.c_str(), plist_new_string(entry.second.c_str()));
        WritePlist(file, root, binary, mode);
        plist_free(root);
    }
    static void WritePlist(const std::string& file, plist_t root, bool binary = false, mode_t mode = 0600) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        char* data = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(root, &data, &length);
        else
            plist_to_xml(root, &data, &length);
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr) << file;
        std::fwrite(data, 1, length, out);
        std::fclose(out);
        ::chmod(file.c_str(), mode);
        std::free(data);
    }
    // The raw string stored under key in a file, or "<missing>".
    static std::string StoredString(const std::string& file, const char* key, const char* subkey = nullptr) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        plist_t root = nullptr;
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        if (!root) return "<missing>";
        plist_t holder = subkey ? plist_dict_get_item(root, subkey) : root;
        plist_t node = holder ? plist_dict_get_item(holder, key) : nullptr;
        std::string result = "<missing>";
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            char* value = nullptr;
            plist_get_string_val(node, &value);
            result = value;
            std::free(value);
        }
        plist_free(root);
        return result;
    }

    TempFolder folder{"utilities"};
    std::string home, machine, scratch;
    const std::string fileName = "com.velmora.common.plist";
};

TEST(RegistryNormalize, KeepsLettersDigitsAndDotsOnly) {
    const struct {
        const char* path;
        const char* normalized;
    } cases[] = {
        {"Effects/My Blur 2", "effects.myblur2"},
        {"A-b_c.D\\e!f?\xC3\xA9", "a-b_c.d.ef"},
        {"", ""},
    };
    char out[RegistryHelper::kNormalizedSize];
    for (const auto& c : cases) {
        RegistryHelper::Normalize(out, c.path);
        EXPECT_STREQ(out, c.normalized);
    }
    RegistryHelper::Normalize(out, nullptr);
    EXPECT_STREQ(out, "");
    RegistryHelper::Normalize(nullptr, "ignored");

    const std::string longPath(400, 'A');
    std::memset(out, 'x', sizeof(out));
    RegistryHelper::Normalize(out, longPath.c_str());
    EXPECT_EQ(std::strlen(out), 259u) << "at most 259 characters and the terminator";
}

TEST_F(RegistryTest, PathSelectsTheFileNameAndTheWriteCreatesTheFolder) {
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Effects/My Blur 2"), ZoString("k"), ZoString("v")));
    EXPECT_EQ(StoredString(UserPreferences() + "/com.velmora.effects.myblur2.plist", "k"), "v");

    // A longer name is cut to what one file name can hold (255 here, below the 258 allowed).
    const std::string longPath(300, 'a');
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(ZoString(longPath.c_str()), ZoString("k"), ZoString("v")));
    const std::string cut = ("com.velmora." + std::string(259, 'a') + ".plist").substr(0, 255);
    EXPECT_TRUE(folder.Exists("home/Library/Preferences/" + cut));
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString(longPath.c_str()), ZoString("k"))), "v");
}

// The four places in order; each removal uncovers the next one.
TEST_F(RegistryTest, ReadsTheFirstOfTheFourPlacesThatHoldsTheKey) {
    WriteStrings(scratch + "/" + fileName, {{"k", "scratch"}});
    WriteStrings(UserPreferences() + "/" + fileName, {{"k", "user"}});
    WriteStrings(MachinePreferences() + "/" + fileName, {{"k", "machine"}});
    WriteStrings(MachinePreferences() + "/Network/" + fileName, {{"k", "network"}, {"only", "n"}});

    const ZoString path("Common"), key("k");
    const std::string order[] = {scratch, UserPreferences(), MachinePreferences()};
    const char* expected[] = {"scratch", "user", "machine"};
    for (int place = 0; place < 3; ++place) {
        EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(path, key)), expected[place]);
        std::filesystem::remove(order[place] + "/" + fileName);
    }
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(path, key)), "network");
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(path, ZoString("absent")).IsEmpty());
}

// A place counts only when it holds the entry with the right kind of value; a file whose root
// is no dictionary, or that is no property list, counts as missing.
TEST_F(RegistryTest, SkipsPlacesWithoutAStringOfThatName) {
    plist_t root = plist_new_dict();
    plist_t sub = plist_new_dict();
    plist_dict_set_item(sub, "x", plist_new_string("in subkey"));
    plist_dict_set_item(root, "k", sub);
    plist_dict_set_item(root, "n", plist_new_uint(5));
    WritePlist(scratch + "/" + fileName, root);
    plist_free(root);
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("k"));
    WritePlist(UserPreferences() + "/" + fileName, array);
    plist_free(array);
    WriteStrings(MachinePreferences() + "/" + fileName, {{"k", "machine"}, {"n", "number"}});

    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k"))), "machine");
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("n"))), "number");
    const auto values = RegistryHelper::GetRegistrySubkeyValues(ZoString("Common"), ZoString("k"));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(Text(values.begin()->second), "in subkey");

    folder.Write("scratch/" + fileName, "not a property list");
    ::chmod((scratch + "/" + fileName).c_str(), 0600);
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k"))), "machine");
}

// Anyone may create files in the scratch folder: a file there is read only when it is a regular
// file, not a link, owned by the real user or root, and writable by nobody else.
TEST_F(RegistryTest, ScratchFileIsReadOnlyWhenItCanBeTrusted) {
    WriteStrings(UserPreferences() + "/" + fileName, {{"k", "user"}});
    const std::string planted = scratch + "/" + fileName;
    const std::string elsewhere = folder.Sub("elsewhere.plist");
    WriteStrings(elsewhere, {{"k", "linked"}, {"scratchOnly", "1"}});

    const struct {
        const char* why;
        mode_t mode;
        bool link;
        uid_t owner;
        const char* expected;
    } cases[] = {
        {"own file, owner-only", 0600, false, ::getuid(), "scratch"},
        {"own file, readable by all", 0644, false, ::getuid(), "scratch"},
        {"group-writable", 0620, false, ::getuid(), "user"},
        {"world-writable", 0606, false, ::getuid(), "user"},
        {"symbolic link to a good file", 0600, true, ::getuid(), "user"},
        {"owned by another user", 0600, false, 54321, "user"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(planted);
        if (c.owner != ::getuid() && ::getuid() != 0) continue; // only root can give a file away
        if (c.link) {
            ASSERT_EQ(::symlink(elsewhere.c_str(), planted.c_str()), 0);
        } else {
            WriteStrings(planted, {{"k", "scratch"}, {"scratchOnly", "1"}}, false, c.mode);
            ASSERT_EQ(::chown(planted.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        }
        EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k"))), c.expected)
            << c.why;
        const bool trusted = std::string(c.expected) == "scratch";
        EXPECT_EQ(RegistryHelper::EnumRegistryKeys(ZoString("Common")).count(ZoString("scratchOnly")),
                  trusted ? 1u : 0u)
            << c.why;
    }
}

TEST_F(RegistryTest, EnumeratesPlacesOneToThreeOnceEach) {
    WriteStrings(scratch + "/" + fileName, {{"a", "1"}, {"shared", "1"}, {"", "empty key"}});
    WriteStrings(UserPreferences() + "/" + fileName, {{"bb", "2"}, {"shared", "2"}});
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey("Common", "sub", "inner", "v", kLocalDomain));
    WriteStrings(MachinePreferences() + "/Network/" + fileName, {{"network", "4"}});

    const std::set<ZoString> keys = RegistryHelper::EnumRegistryKeys(ZoString("Common"));
    std::vector<std::string> listed;
    for (const ZoString& key : keys)
        listed.push_back(Text(key));
    // ZoString order: longer names first.
    EXPECT_EQ(listed, (std::vector<std::string>{"shared", "sub", "bb", "a"}));
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("network"))), "4")
        << "the Network folder is read but not enumerated";
}

TEST_F(RegistryTest, RemovingAValueKeepsTheKeyWithAnEmptyString) {
    WriteStrings(MachinePreferences() + "/" + fileName, {{"k", "machine"}});
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("user")));
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("other"), ZoString("kept")));
    EXPECT_TRUE(RegistryHelper::RemoveRegistryKeyValue(ZoString("Common"), ZoString("k")));
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "k"), "");
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "other"), "kept");
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k")).IsEmpty())
        << "the user's empty value comes before the machine's";
}

TEST_F(RegistryTest, BinaryValuesAreStoredAsBase64Lines) {
    std::mt19937 random(3);
    std::string bytes(100, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    const ZoMemoryBuffer buffer(bytes.data(), bytes.size());
    ASSERT_TRUE(RegistryHelper::SetRegistryKeyBinary(ZoString("Common"), ZoString("blob"), buffer));

    const std::string stored = StoredString(UserPreferences() + "/" + fileName, "blob");
    ASSERT_EQ(stored.size(), 136u + 6u);
    EXPECT_EQ(stored.substr(64, 2), "\r\n");
    EXPECT_EQ(stored.substr(130, 2), "\r\n");
    EXPECT_EQ(stored.substr(140), "\r\n");
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyBinary(ZoString("Common"), ZoString("blob")) == buffer);

    ASSERT_TRUE(RegistryHelper::SetRegistryKeyBinary(ZoString("Common"), ZoString("none"), ZoMemoryBuffer()));
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "none"), "");
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyBinary(ZoString("Common"), ZoString("none")).IsEmpty());
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyBinary(ZoString("Common"), ZoString("absent")).IsEmpty());
}

TEST_F(RegistryTest, CharacterBufferReadNeedsRoomForTheTerminator) {
    WriteStrings(UserPreferences() + "/" + fileName, {{"nine", "123456789"}, {"ten", "1234567890"}});
    char out[10];
    std::memset(out, '#', sizeof(out));
    EXPECT_TRUE(RegistryHelper::GetRegistryKey("Common", "nine", out, sizeof(out)));
    EXPECT_STREQ(out, "123456789");

    std::memset(out, '#', sizeof(out));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey("Common", "ten", out, sizeof(out)));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey("Common", "absent", out, sizeof(out)));
    EXPECT_EQ(std::string(out, sizeof(out)), std::string(10, '#')) << "out is left as it was";

    EXPECT_FALSE(RegistryHelper::GetRegistryKey("Common", "nine", out, 0));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey("Common", "nine", out, -5));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey("Common", "nine", nullptr, 10));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(nullptr, "nine", out, 10));
}

// Wide values are stored as UTF-8 whatever the locale (the test runs in "C").
TEST_F(RegistryTest, WideValuesAreStoredAsUtf8) {
    const wchar_t wide[] = L"Gr\u00fc\u00dfe \U0001F600";
    ASSERT_TRUE(
        RegistryHelper::SetRegistryKeyUnicode(ZoString("Common"), ZoString("w"), ZoUnicodeString(wide)));
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "w"), "Gr\xC3\xBC\xC3\x9F"
                                                                     "e \xF0\x9F\x98\x80");
    EXPECT_EQ(
        std::wstring(RegistryHelper::GetRegistryKeyUnicode(ZoString("Common"), ZoString("w")).ConstData()),
        wide);

    const wchar_t noCharacter[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyUnicode(ZoString("Common"), ZoString("bad"),
                                                       ZoUnicodeString(noCharacter)));
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "bad"), "<missing>");
}

TEST_F(RegistryTest, SubkeysHoldDictionariesOfStrings) {
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey("Common", "sub", "a", "1", kUserDomain));
    ASSERT_TRUE(
        RegistryHelper::SetRegistrySubkey(ZoString("Common"), ZoString("sub"), ZoString("b"), ZoString("2")));
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey("Common", "sub", "a", "3", kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("top"), ZoString("t")));

    auto values = RegistryHelper::GetRegistrySubkeyValues(ZoString("Common"), ZoString("sub"));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(Text(values[ZoString("a")]), "3");
    EXPECT_EQ(Text(values[ZoString("b")]), "2");
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("sub")).IsEmpty())
        << "a subkey is no string value";
    EXPECT_TRUE(RegistryHelper::GetRegistrySubkeyValues(ZoString("Common"), ZoString("top")).empty());

    // A string value replaces a subkey of the same name and the other way round.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey("Common", "top", "x", "y", kUserDomain));
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "x", "top"), "y");
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("sub"), ZoString("flat")));
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("sub"))), "flat");

    // Found in a later place, with empty and non-string keys left out.
    plist_t root = plist_new_dict();
    plist_t sub = plist_new_dict();
    plist_dict_set_item(sub, "", plist_new_string("empty"));
    plist_dict_set_item(sub, "n", plist_new_uint(1));
    plist_dict_set_item(sub, "s", plist_new_string("machine"));
    plist_dict_set_item(root, "msub", sub);
    WritePlist(MachinePreferences() + "/" + fileName, root);
    plist_free(root);
    values = RegistryHelper::GetRegistrySubkeyValues(ZoString("Common"), ZoString("msub"));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(Text(values[ZoString("s")]), "machine");
}

// A binary property list written by libplist itself reads like an XML one.
TEST_F(RegistryTest, ReadsBinaryPropertyLists) {
    WriteStrings(UserPreferences() + "/" + fileName, {{"k", "from binary \xC3\xA9"}}, true);
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k"))),
              "from binary \xC3\xA9");
    // A write keeps the values already there and turns the file into XML.
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("j"), ZoString("new")));
    EXPECT_EQ(folder.Read("home/Library/Preferences/" + fileName).rfind("<?xml", 0), 0u);
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "k"), "from binary \xC3\xA9");
}

// The file takes the owner, group and read and write bits of its folder (not its special bits,
// not its execute bits).
TEST_F(RegistryTest, FixPermissionsGivesTheFileItsFoldersOwnerAndMode) {
    if (::getuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    const std::string shared = folder.Sub("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02750), 0);

    ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath("Common", "k", "v", shared.c_str()));
    struct stat st;
    ASSERT_EQ(::stat((shared + "/" + fileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Guards against the owner change made by name after the rename: the folder's owner swapped in
// a hard link to another file in between, and root gave them that file. The new file now has
// its owner and mode before it takes its name.
TEST_F(RegistryTest, TheFileHasItsOwnerBeforeItTakesItsName) {
    GANTRY_REQUIRE_ROOT();
    const std::string shared = folder.Sub("shared");
    as_nobody::MakeFolder(folder.Path(), shared, as_nobody::NobodyUid(), 0755);
    // Root's file on the same file system; open to all, or the kernel would not let nobody link it.
    const std::string victim = folder.Sub("victim");
    folder.Write("victim", "root's");
    ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
    bool swapped = false;
    g_afterRename = [&](const char* target) {
        swapped =
            as_nobody::Run([&] { return ::unlink(target) == 0 && ::link(victim.c_str(), target) == 0; });
    };
    RegistryHelper::SetRegistryKeyAtPath("Common", "k", "v", shared.c_str());
    g_afterRename = nullptr;
    ASSERT_TRUE(swapped) << "the attacker's step must have run";
    struct stat st;
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's file was given to the folder's owner";
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// Guards against a preference file that others may rewrite: written "at path" into a shared
// scratch folder (mode 1777, like /tmp) it took the folder's mode 0777, and another user's
// value then read as the file's. Also: a file another user planted there is not read.
TEST_F(RegistryTest, PreferenceFilesInASharedFolderAreNeverWritableByOthers) {
    GANTRY_REQUIRE_ROOT();
    const std::string shared = folder.Sub("scratch-like");
    as_nobody::MakeFolder(folder.Path(), shared, 0, 01777);
    const std::string file = shared + "/" + fileName;
    ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath("Common", "k", "root's", shared.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(as_nobody::Run([&] { return ::open(file.c_str(), O_WRONLY) >= 0; }));
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKeyAtPath(ZoString("Common"), ZoString("k"),
                                                        ZoString(shared.c_str()))),
              "root's");

    ASSERT_EQ(::unlink(file.c_str()), 0);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "k", plist_new_string("theirs"));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const std::string planted(xml, length);
    std::free(xml);
    plist_free(root);
    ASSERT_TRUE(as_nobody::Run([&] {
        FILE* out = std::fopen(file.c_str(), "wb");
        const bool written = out && std::fwrite(planted.data(), 1, planted.size(), out) == planted.size();
        return out && std::fclose(out) == 0 && written && ::chmod(file.c_str(), 0644) == 0;
    }));
    EXPECT_TRUE(
        RegistryHelper::GetRegistryKeyAtPath(ZoString("Common"), ZoString("k"), ZoString(shared.c_str()))
            .IsEmpty());
}

// Guards against the aborts in libplist's getters on a string or key that holds a zero byte
// and a non-ASCII character (a binary list spells them in UTF-16): such texts read as missing,
// never cut at the zero, and the rest of the file as usual.
TEST_F(RegistryTest, TextsWithAZeroByteReadAsMissing) {
    PlaceUserFile("zero-in-string.bplist");
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("DynamicLog")).IsEmpty());
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("good"))), "v");

    PlaceUserFile("zero-in-key.bplist");
    EXPECT_EQ(RegistryHelper::EnumRegistryKeys(ZoString("Common")),
              (std::set<ZoString>{ZoString("good"), ZoString("sub")}));
    const auto values = RegistryHelper::GetRegistrySubkeyValues(ZoString("Common"), ZoString("sub"));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(Text(values.at(ZoString("ok"))), "x");
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("a")).IsEmpty());
}

// Guards against the read past a heap block when a file holding such a text was copied before
// a write (seen under AddressSanitizer). The write keeps the rest of the file and leaves those
// texts out (XML cannot hold them; read back they would have become other, cut texts).
TEST_F(RegistryTest, WritesOverTextsWithAZeroByteKeepTheRest) {
    PlaceUserFile("zero-in-string.bplist");
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("new"), ZoString("n")));
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("new"))), "n");
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("good"))), "v");
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("DynamicLog")).IsEmpty());

    PlaceUserFile("zero-in-key.bplist");
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey("Common", "sub", "more", "m", kUserDomain));
    const auto after = RegistryHelper::GetRegistrySubkeyValues(ZoString("Common"), ZoString("sub"));
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.count(ZoString("b")), 0u) << "the key is never cut at its zero into a key of its own";
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("good"))), "v");
}

// Guards against the registry and the dynamic-log switch missing each other: the registry
// writes the "Common" path as com.velmora.common.plist, the switch reads the domain
// "com.velmora.Common"; on a case-sensitive file system the setting had no effect.
TEST_F(RegistryTest, DynamicLogSetThroughTheRegistryTurnsTheSwitchOn) {
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("DynamicLog"), ZoString("yes")));
    g_bTurnOnDynamicLog = false;
    InitLogs();
    EXPECT_TRUE(g_bTurnOnDynamicLog);
    g_bTurnOnDynamicLog = false;
}

// Guards against a preference file that is a link: reads followed it while the next write
// replaced it with a file holding only the new key. Neither follows it now: the read finds
// nothing, the write is refused, and the link and the file it names stay as they were.
TEST_F(RegistryTest, ALinkInPlaceOfTheFileIsNeitherReadNorReplaced) {
    const std::string victim = folder.Sub("victim.plist");
    WriteStrings(victim, {{"k", "linked"}, {"other", "kept"}});
    const std::string before = folder.Read("victim.plist");
    std::filesystem::create_directories(UserPreferences());
    const std::string link = UserPreferences() + "/" + fileName;
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);

    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k")).IsEmpty());
    EXPECT_TRUE(RegistryHelper::EnumRegistryKeys(ZoString("Common")).empty());
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("v")));
    EXPECT_EQ(folder.Read("victim.plist"), before);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // No temporary file is left beside it.
    const auto entries = std::distance(std::filesystem::directory_iterator(UserPreferences()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

// Guards against losing keys to the trust rule: a file that others may change is not read, and
// a write over it replaced it with a file holding only the new key. Such a file is now neither
// read nor replaced, so its keys stay for its owner to mend its mode.
TEST_F(RegistryTest, AFileOthersMayChangeIsNeitherReadNorReplaced) {
    const std::string file = UserPreferences() + "/" + fileName;
    WriteStrings(file, {{"k", "mine"}, {"other", "kept"}}, false, 0660);
    const auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = contents();

    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k")).IsEmpty());
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("v")));
    EXPECT_EQ(contents(), before);

    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("v")));
    EXPECT_EQ(StoredString(file, "other"), "kept");
    EXPECT_EQ(StoredString(file, "k"), "v");
}

// When the machine's folder cannot be made, that write fails and the user's still happens.
TEST_F(RegistryTest, FullSetWritesTheUsersFileWhenTheMachinesFails) {
    folder.Write("not-a-folder", "x");
    ::setenv("GANTRY_LOCAL_DOMAIN_ROOT", folder.Sub("not-a-folder").c_str(), 1);
    EXPECT_FALSE(RegistryHelper::SetRegistryKey("Common", "k", "v", kLocalDomain));
    EXPECT_TRUE(RegistryHelper::FullSetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("both")));
    EXPECT_EQ(StoredString(UserPreferences() + "/" + fileName, "k"), "both");

    ::setenv("GANTRY_LOCAL_DOMAIN_ROOT", machine.c_str(), 1);
    EXPECT_TRUE(RegistryHelper::FullSetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("both")));
    EXPECT_EQ(StoredString(MachinePreferences() + "/" + fileName, "k"), "both");
}

TEST_F(RegistryTest, AtPathOperationsUseOnlyTheGivenFolder) {
    const std::string given = folder.Sub("given");
    ASSERT_EQ(::mkdir(given.c_str(), 0755), 0);
    WriteStrings(UserPreferences() + "/" + fileName, {{"k", "user"}});

    EXPECT_TRUE(
        RegistryHelper::GetRegistryKeyAtPath(ZoString("Common"), ZoString("k"), ZoString(given.c_str()))
            .IsEmpty());
    EXPECT_TRUE(RegistryHelper::SetRegistryKeyAtPath(ZoString("Common"), ZoString("k"), ZoString("given"),
                                                     ZoString(given.c_str())));
    EXPECT_TRUE(RegistryHelper::SetRegistrySubkeyAtPath("Common", "sub", "a", "b", given.c_str()));
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKeyAtPath(ZoString("Common"), ZoString("k"),
                                                        ZoString(given.c_str()))),
              "given");
    EXPECT_EQ(StoredString(given + "/" + fileName, "a", "sub"), "b");
    EXPECT_EQ(Text(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k"))), "user");

    const std::string missing = folder.Sub("missing/deeper");
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath("Common", "k", "v", missing.c_str()));
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkeyAtPath("Common", "s", "k", "v", missing.c_str()));
    EXPECT_FALSE(folder.Exists("missing")) << "nothing is created";

    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath(ZoString(""), ZoString("k"), ZoString("v"),
                                                      ZoString(given.c_str())));
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath(ZoString("Common"), ZoString(""), ZoString("v"),
                                                      ZoString(given.c_str())));
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath(nullptr, "k", "v", given.c_str()));
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath("Common", "k", "v", nullptr));
}

// Text that is not UTF-8 (or holds a zero byte) cannot become a stored string: reads find
// nothing and writes fail without touching the file.
TEST_F(RegistryTest, TextThatIsNotUtf8IsMissingOrRefused) {
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("v")));
    const std::string before = folder.Read("home/Library/Preferences/" + fileName);
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("\xFF")));
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k\xC0\x80"), ZoString("v")));
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("k"), ZoString("a\0b", 3)));
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkey("Common", "\xFF", "k", "v", kUserDomain));
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(nullptr, "k", "v", kUserDomain));
    EXPECT_EQ(folder.Read("home/Library/Preferences/" + fileName), before);

    EXPECT_TRUE(RegistryHelper::GetRegistryKey(ZoString("Common"), ZoString("k\xFF")).IsEmpty());
    EXPECT_TRUE(RegistryHelper::EnumRegistryKeys(ZoString("Com\xFFmon")).empty());
}

// After a write, the platform's preference reader sees the new value under the same application
// identifier that the cache flush names.
TEST_F(RegistryTest, PlatformPreferencesSeeTheWrittenValue) {
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(ZoString("Common"), ZoString("DynamicLog"), ZoString("yes")));
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "DynamicLog", kCFStringEncodingUTF8);
    CFStringRef application =
        CFStringCreateWithCString(kCFAllocatorDefault, "com.velmora.common", kCFStringEncodingUTF8);
    CFTypeRef value = CFPreferencesCopyAppValue(key, application);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(CFGetTypeID(value), CFStringGetTypeID());
    ZoString text;
    text.FromCFString(static_cast<CFStringRef>(value));
    EXPECT_EQ(Text(text), "yes");
    CFRelease(value);
    CFRelease(application);
    CFRelease(key);
}

} // namespace
