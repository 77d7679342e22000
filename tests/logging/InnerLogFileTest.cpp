// The library's own log file: opened by the first record when dynamic logging is on
// and nobody subscribed, in <home>/Library/Logs/Velmora/Gantry.log.
#include "Common/Logging/DynamicLog.h"
#include "Common/Logging/GlobalLogger.h"

#include "LoggingTestSupport.h"

#include <GantryPlatform/Folders.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

using logging_test::ReadFile;
using logging_test::SplitLines;

class InnerLogFileTest : public ::testing::Test {
protected:
    void SetUp() override { g_bTurnOnDynamicLog = true; }
    void TearDown() override {
        g_bTurnOnDynamicLog = false;
        g_InnerGantryLogStream.close();
    }

    bool Record(const char* text) {
        ZoLogInfoType kinds[] = {INFO_TEXT};
        const char* values[] = {text};
        return logger.Append(LOG_INFO, kinds, values, 1);
    }

    std::string LogFile() const { return home.Path() + "/Library/Logs/Velmora/Gantry.log"; }

    TempHome home{"logging"};
    GlobalLogger logger;
};

bool IsStartLine(const std::string& line) {
    static const std::regex pattern(R"(^LOGGING STARTED \[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.000\]$)");
    return std::regex_match(line, pattern);
}

// Guards the folder chain (none of Library/Logs/Velmora exists beforehand), the
// truncation of an old file, the start line first, and that a second record goes to
// the same open file (already on disk: every line is flushed).
TEST_F(InnerLogFileTest, FirstRecordCreatesFoldersAndAFreshFile) {
    ASSERT_FALSE(std::filesystem::exists(home.Path() + "/Library"));
    const mode_t oldMask = umask(0);
    ASSERT_TRUE(logger.OpenNode("CreateTexture"));
    ASSERT_TRUE(Record("first"));
    umask(oldMask);

    struct stat folder;
    ASSERT_EQ(stat((home.Path() + "/Library/Logs/Velmora").c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0755u);

    ASSERT_TRUE(Record("second"));
    const auto lines = SplitLines(ReadFile(LogFile()));
    ASSERT_EQ(lines.size(), 3u) << ReadFile(LogFile());
    EXPECT_TRUE(IsStartLine(lines[0])) << lines[0];
    EXPECT_NE(lines[1].find("] CreateTexture(): Text = 'first'"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("] CreateTexture(): Text = 'second'"), std::string::npos) << lines[2];
}

// Guards against appending to the file of an earlier run instead of starting afresh.
TEST_F(InnerLogFileTest, TruncatesALogLeftByAnEarlierRun) {
    std::filesystem::create_directories(home.Path() + "/Library/Logs/Velmora");
    std::ofstream(LogFile()) << "stale line of an earlier run\n";
    ASSERT_TRUE(Record("fresh"));
    const std::string text = ReadFile(LogFile());
    EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    EXPECT_TRUE(IsStartLine(SplitLines(text).at(0))) << text;
}

// Guards the gate: no file while dynamic logging is off or while any stream listens.
TEST_F(InnerLogFileTest, NoFileWhileOffOrWhileAStreamIsSubscribed) {
    g_bTurnOnDynamicLog = false;
    EXPECT_TRUE(Record("off"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/Library"));

    g_bTurnOnDynamicLog = true;
    std::ostringstream host;
    ASSERT_TRUE(logger.Subscribe(&host, LOG_ERROR));
    EXPECT_TRUE(Record("host listens"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/Library"));
}

// Guards the 1040-byte path: a home too long for the full path opens no file, never
// one at a cut path; the last length that fits still gets its file.
TEST_F(InnerLogFileTest, HomeTooLongForThePathOpensNoFile) {
    const std::string suffix = "/Library/Logs/Velmora/Gantry.log"; // 32 characters
    const struct {
        size_t homeLength;
        bool opened;
    } cases[] = {{1039 - suffix.size(), true}, {1040 - suffix.size(), false}, {1030, false}};
    for (const auto& c : cases) {
        // Components below the file-name limit, padded to the exact length.
        std::string longHome = home.Path() + "/case" + std::to_string(c.homeLength);
        while (longHome.size() < c.homeLength)
            longHome += "/" + std::string(std::min<size_t>(200, c.homeLength - longHome.size() - 1), 'h');
        ASSERT_EQ(longHome.size(), c.homeLength);
        std::filesystem::create_directories(longHome);
        GantryTestSetHomeDirectory(longHome.c_str());

        GlobalLogger fresh;
        ZoLogInfoType kinds[] = {INFO_TEXT};
        const char* values[] = {"long"};
        EXPECT_TRUE(fresh.Append(LOG_INFO, kinds, values, 1));
        g_InnerGantryLogStream.close();

        size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path() + "/case" +
                                                                               std::to_string(c.homeLength)))
            files += entry.is_regular_file();
        EXPECT_EQ(files, c.opened ? 1u : 0u) << "home of " << c.homeLength << " characters";
        if (c.opened) {
            EXPECT_TRUE(std::filesystem::exists(longHome + suffix));
        }
    }
    GantryTestSetHomeDirectory(home.Path().c_str());
}

} // namespace
