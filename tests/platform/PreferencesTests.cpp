// Application preferences read from XML and binary property lists in a
// temporary home.

#include <GantryPlatform/Folders.h>
#include <GantryPlatform/Preferences.h>

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

enum class Format { XML, Binary };

std::string Serialise(plist_t root, Format format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::XML)
        plist_to_xml(root, &bytes, &length);
    else
        plist_to_bin(root, &bytes, &length);
    std::string data(bytes, length);
    std::free(bytes);
    return data;
}

std::string DictionaryWithDynamicLog(Format format) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "DynamicLog", plist_new_string("yes"));
    std::string data = Serialise(root, format);
    plist_free(root);
    return data;
}

// A temporary home for the user's preferences.
class AppPreferencesHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.Valid());
        GantryTestSetHomeDirectory(home.Path().c_str());
    }
    void TearDown() override { GantryTestSetHomeDirectory(nullptr); }

    CFTypeRef Read(const char* key, const char* application = "com.example.app") {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFStringRef a = CFStringCreateWithCString(nullptr, application, kCFStringEncodingUTF8);
        CFTypeRef value = CFPreferencesCopyAppValue(k, a);
        CFRelease(k);
        CFRelease(a);
        return value;
    }

    TempFolder home{"platform"};
};

// com.example.app.plist holding one value of each kind, in either format.
class AppPreferences : public AppPreferencesHome, public ::testing::WithParamInterface<Format> {
protected:
    void SetUp() override {
        AppPreferencesHome::SetUp();
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "DynamicLog", plist_new_string("yes"));
        plist_dict_set_item(root, "Count", plist_new_uint(42));
        plist_dict_set_item(root, "Negative", plist_new_uint(static_cast<uint64_t>(-7)));
        plist_dict_set_item(root, "Ratio", plist_new_real(0.5));
        plist_dict_set_item(root, "Flag", plist_new_bool(1));
        plist_dict_set_item(root, "Blob", plist_new_data("ab", 2));
        home.Write("Library/Preferences/com.example.app.plist", Serialise(root, GetParam()));
        plist_free(root);
    }

    int64_t ReadInteger(const char* key) {
        CFTypeRef value = Read(key);
        int64_t number = -1;
        EXPECT_EQ(CFGetTypeID(value), CFNumberGetTypeID()) << key;
        EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number));
        CFRelease(value);
        return number;
    }
};

} // namespace

// Guards against values lost or mistyped on the way out of either file format.
TEST_P(AppPreferences, ValuesOfEachKind) {
    CFTypeRef text = Read("DynamicLog");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(CFGetTypeID(text), CFStringGetTypeID());
    EXPECT_STREQ(CFStringGetCStringPtr(static_cast<CFStringRef>(text), kCFStringEncodingUTF8), "yes");
    CFRelease(text);

    EXPECT_EQ(ReadInteger("Count"), 42);
    EXPECT_EQ(ReadInteger("Negative"), -7);

    CFTypeRef ratio = Read("Ratio");
    double real = 0;
    ASSERT_NE(ratio, nullptr);
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(ratio), kCFNumberDoubleType, &real));
    EXPECT_EQ(real, 0.5);
    CFRelease(ratio);

    CFTypeRef flag = Read("Flag");
    EXPECT_EQ(CFGetTypeID(flag), CFBooleanGetTypeID());
    EXPECT_TRUE(CFBooleanGetValue(static_cast<CFBooleanRef>(flag)));

    EXPECT_EQ(Read("Blob"), nullptr) << "data values are not offered";
    EXPECT_EQ(Read("Missing"), nullptr);
    EXPECT_EQ(Read("DynamicLog", "com.example.other"), nullptr) << "no such file";
}

INSTANTIATE_TEST_SUITE_P(BothFormats, AppPreferences, ::testing::Values(Format::XML, Format::Binary),
                         [](const auto& test) { return test.param == Format::XML ? "XML" : "Binary"; });

// Guards against an application ID that walks out of the preferences folder.
TEST_F(AppPreferencesHome, ApplicationIDIsAFileNameNeverAPath) {
    home.Write("Library/outside.plist", DictionaryWithDynamicLog(Format::XML));
    home.Write("Library/Preferences/sub/com.example.app.plist", DictionaryWithDynamicLog(Format::XML));
    home.Write("Library/Preferences/com.example.app.plist", DictionaryWithDynamicLog(Format::XML));
    CFTypeRef inside = Read("DynamicLog");
    EXPECT_NE(inside, nullptr) << "the fixture's own file must be readable";
    CFRelease(inside);
    for (const char* application : {"../outside", "sub/com.example.app", "..", ".", ""})
        EXPECT_EQ(Read("DynamicLog", application), nullptr) << application;
    EXPECT_EQ(CFPreferencesCopyAppValue(nullptr, CFSTR("com.example.app")), nullptr);
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("DynamicLog"), nullptr), nullptr);
    EXPECT_TRUE(CFPreferencesAppSynchronize(CFSTR("com.example.app")));
    EXPECT_FALSE(CFPreferencesAppSynchronize(nullptr));
}

// Guards against crashes or stray values from files that are not a dictionary
// of preferences.
TEST_F(AppPreferencesHome, UnusableFilesGiveNoValue) {
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("DynamicLog"));
    home.Write("Library/Preferences/array.plist", Serialise(array, Format::XML));
    plist_free(array);
    home.Write("Library/Preferences/garbage.plist", "<plist><dict><key>DynamicLog</key>");
    home.Write("Library/Preferences/empty.plist", "");
    for (const char* application : {"array", "garbage", "empty"})
        EXPECT_EQ(Read("DynamicLog", application), nullptr) << application;
}

static std::string DataFile(const char* name) {
    std::ifstream in(std::string(GANTRY_PLIST_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Guards against the abort in libplist's string getter on a binary list whose string holds a
// zero byte and a non-ASCII character (as the dynamic-log file it ended every host at load):
// the value is read with its real length, the zero kept.
TEST_F(AppPreferencesHome, StringWithAZeroByteIsReadWhole) {
    const std::string hostile = DataFile("zero-in-string.bplist");
    ASSERT_FALSE(hostile.empty());
    home.Write("Library/Preferences/com.example.app.plist", hostile);
    CFTypeRef value = Read("DynamicLog");
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(CFGetTypeID(value), CFStringGetTypeID());
    const CFStringRef text = static_cast<CFStringRef>(value);
    ASSERT_EQ(CFStringGetLength(text), 3);
    EXPECT_EQ(CFStringGetCharacterAtIndex(text, 0), u'y');
    EXPECT_EQ(CFStringGetCharacterAtIndex(text, 1), 0);
    EXPECT_EQ(CFStringGetCharacterAtIndex(text, 2), 0x00E9);
    CFRelease(value);
    CFTypeRef good = Read("good");
    EXPECT_NE(good, nullptr) << "the other values of the file stay readable";
    if (good) CFRelease(good);
}

// Guards against a key that only begins with the one asked for (it goes on after a zero byte)
// answering for it, and against the abort on reading such a key.
TEST_F(AppPreferencesHome, KeysMatchWithTheirWholeLength) {
    home.Write("Library/Preferences/com.example.app.plist", DataFile("zero-in-key.bplist"));
    EXPECT_EQ(Read("a"), nullptr) << "the file's key is a, a zero, then more";
    CFTypeRef good = Read("good");
    EXPECT_NE(good, nullptr);
    if (good) CFRelease(good);
}

// Guards against the domain's file being missed on a case-sensitive file system: the registry
// writes com.velmora.common.plist, the dynamic-log switch asks for "com.velmora.Common". An entry
// of exactly the name comes first.
TEST_F(AppPreferencesHome, DomainFileIsFoundWhateverTheCaseOfItsName) {
    home.Write("Library/Preferences/com.example.app.plist", DictionaryWithDynamicLog(Format::XML));
    CFTypeRef value = Read("DynamicLog", "COM.Example.APP");
    ASSERT_NE(value, nullptr);
    CFRelease(value);

    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Which", plist_new_string("exact"));
    home.Write("Library/Preferences/com.example.APP.plist", Serialise(root, Format::XML));
    plist_free(root);
    value = Read("Which", "com.example.APP");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8), "exact");
    CFRelease(value);
    EXPECT_EQ(Read("DynamicLog", "com.example.ap"), nullptr) << "the whole name must match";
}

// Guards against reads that follow a link in place of the file while the registry's writes
// replace it (the two then mean different files), and against a pipe holding the reader.
TEST_F(AppPreferencesHome, LinksAndPipesInPlaceOfTheFileGiveNoValue) {
    home.Write("elsewhere.plist", DictionaryWithDynamicLog(Format::XML));
    home.Write("Library/Preferences/com.example.app.plist", DictionaryWithDynamicLog(Format::XML));
    ASSERT_EQ(
        ::symlink(home.Sub("elsewhere.plist").c_str(), home.Sub("Library/Preferences/link.plist").c_str()),
        0);
    ASSERT_EQ(::mkfifo(home.Sub("Library/Preferences/pipe.plist").c_str(), 0600), 0);
    EXPECT_EQ(Read("DynamicLog", "link"), nullptr);
    EXPECT_EQ(Read("DynamicLog", "pipe"), nullptr);
}
