// The dynamic-log switch: the "DynamicLog" preference read by InitLogs, the switch
// read when the library is loaded, and the once-only notice.
#include "Common/Logging/DynamicLog.h"

#include "LoggingTestSupport.h"

#include <Gantry/IGlobalLogger.h>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using logging_test::CapturedDescriptor;

enum class Kind { String, Integer, Boolean, OtherKeyOnly, NoFile };

struct PreferenceCase {
    const char* label;
    Kind kind;
    const char* text;
    bool binary;
    bool expectOn;
};

// Writes <home>/Library/Preferences/com.velmora.Common.plist for one case.
void WritePreference(const std::string& home, const PreferenceCase& c) {
    if (c.kind == Kind::NoFile) return;
    const std::filesystem::path folder = std::filesystem::path(home) / "Library" / "Preferences";
    std::filesystem::create_directories(folder);
    plist_t root = plist_new_dict();
    switch (c.kind) {
    case Kind::String:
        plist_dict_set_item(root, "DynamicLog", plist_new_string(c.text));
        break;
    case Kind::Integer:
        plist_dict_set_item(root, "DynamicLog", plist_new_uint(1));
        break;
    case Kind::Boolean:
        plist_dict_set_item(root, "DynamicLog", plist_new_bool(1));
        break;
    default:
        plist_dict_set_item(root, "dynamiclog", plist_new_string("yes"));
        break;
    }
    char* data = nullptr;
    uint32_t length = 0;
    if (c.binary)
        plist_to_bin(root, &data, &length);
    else
        plist_to_xml(root, &data, &length);
    std::ofstream(folder / "com.velmora.Common.plist", std::ios::binary).write(data, static_cast<std::streamsize>(length));
    free(data);
    plist_free(root);
}

void PrintTo(const PreferenceCase& c, std::ostream* out) {
    *out << c.label;
}

class PreferenceTest : public ::testing::TestWithParam<PreferenceCase> {};

// Guards the rule on the value: on only for a string that starts with a lower-case
// 'y'; other strings, other types, another key or no file leave the switch off.
TEST_P(PreferenceTest, InitLogsTurnsTheSwitchOnOnlyForALowerCaseY) {
    TempHome home{"logging"};
    WritePreference(home.Path(), GetParam());
    g_bTurnOnDynamicLog = false;
    InitLogs();
    EXPECT_EQ(g_bTurnOnDynamicLog, GetParam().expectOn);
    g_bTurnOnDynamicLog = false;
}

INSTANTIATE_TEST_SUITE_P(
    Values, PreferenceTest,
    ::testing::Values(PreferenceCase{"yes", Kind::String, "yes", false, true},
                      PreferenceCase{"y", Kind::String, "y", false, true},
                      PreferenceCase{"yellow", Kind::String, "yellow", false, true},
                      PreferenceCase{"yes_binary", Kind::String, "yes", true, true},
                      PreferenceCase{"Yes", Kind::String, "Yes", false, false},
                      PreferenceCase{"no", Kind::String, "no", false, false},
                      PreferenceCase{"empty", Kind::String, "", false, false},
                      PreferenceCase{"number", Kind::Integer, nullptr, false, false},
                      PreferenceCase{"boolean", Kind::Boolean, nullptr, true, false},
                      PreferenceCase{"other_key", Kind::OtherKeyOnly, nullptr, false, false},
                      PreferenceCase{"missing_file", Kind::NoFile, nullptr, false, false}),
    [](const ::testing::TestParamInfo<PreferenceCase>& test) { return std::string(test.param.label); });

#ifdef GANTRY_LIBRARY_PATH
// Guards that the switch is read while the library is loaded: a child process writes
// the preference, loads the library and logs one record with no subscriber; only a
// switch that is on makes the library write its own log file.
class LoadTimeSwitchTest : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(LoadTimeSwitchTest, LibraryLoadReadsThePreference) {
    TempHome home{"logging"};
    WritePreference(home.Path(), GetParam());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        void* library = dlopen(GANTRY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library) _exit(2);
        auto getLogger = reinterpret_cast<IGlobalLogger* (*)()>(dlsym(library, "GetGlobalLogger"));
        if (!getLogger) _exit(3);
        ZoLogInfoType kinds[] = {INFO_TEXT};
        const char* values[] = {"loaded"};
        _exit(getLogger()->Append(LOG_INFO, kinds, values, 1) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no library, 3: no GetGlobalLogger, 4: Append refused";
    const std::string file = home.Path() + "/Library/Logs/Velmora/Gantry.log";
    EXPECT_EQ(std::filesystem::exists(file), GetParam().expectOn);
    if (GetParam().expectOn) {
        EXPECT_NE(logging_test::ReadFile(file).find("Text = 'loaded'"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, LoadTimeSwitchTest,
                         ::testing::Values(PreferenceCase{"yes", Kind::String, "yes", false, true},
                                           PreferenceCase{"Yes", Kind::String, "Yes", false, false}),
                         [](const ::testing::TestParamInfo<PreferenceCase>& test) {
                             return std::string(test.param.label);
                         });
#endif

// Guards the notice: shown once per flag (per manager) and only with dynamic logging on.
TEST(DynamicLogWarningTest, ShowsTheNoticeOncePerManagerWhileLoggingIsOn) {
    const std::string notice = "VelmoraFX: Dynamic logs are turned on. Performance will be poor.\n";
    bool firstManager = false, secondManager = false, whileOff = false;

    g_bTurnOnDynamicLog = false;
    CapturedDescriptor offErr(2);
    ShowDynamicLogWarningDialog(whileOff);
    EXPECT_EQ(offErr.Finish(), "");
    EXPECT_FALSE(whileOff);

    g_bTurnOnDynamicLog = true;
    CapturedDescriptor onErr(2);
    ShowDynamicLogWarningDialog(firstManager);
    ShowDynamicLogWarningDialog(firstManager);
    ShowDynamicLogWarningDialog(secondManager);
    g_bTurnOnDynamicLog = false;
    EXPECT_EQ(onErr.Finish(), notice + notice);
    EXPECT_TRUE(firstManager);
    EXPECT_TRUE(secondManager);
}

} // namespace
