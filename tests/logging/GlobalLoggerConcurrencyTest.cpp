// The logger under many threads at once: one lock over lists, stacks and writing.
#include "Common/Logging/DynamicLog.h"
#include "Common/Logging/GlobalLogger.h"

#include "LoggingTestSupport.h"
#include "TextSearch.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds every thread until all have started, so that they really run at once.
class StartLine {
public:
    explicit StartLine(int threads) : nWaiting(threads) {}
    void Arrive() {
        nWaiting.fetch_sub(1);
        while (nWaiting.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> nWaiting;
};

// Guards against interleaved, lost or reordered lines and against one thread's node
// showing in another's path while many threads write to one stream.
TEST(GlobalLoggerConcurrencyTest, ManyThreadsAppendWholeLinesInOrder) {
    g_bTurnOnDynamicLog = false;
    constexpr int kThreads = 8;
    constexpr int kRecords = 300;
    GlobalLogger logger;
    std::ostringstream out;
    ASSERT_TRUE(logger.Subscribe(&out, LOG_INFO));
    out.str("");

    std::vector<std::string> threadHex(kThreads);
    StartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            char hex[32];
            snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(pthread_self()));
            threadHex[static_cast<size_t>(t)] = hex;
            const std::string node = "Worker" + std::to_string(t);
            const std::string padding(120, static_cast<char>('a' + t));
            start.Arrive();
            logger.OpenNode(node.c_str());
            for (int i = 0; i < kRecords; ++i) {
                const std::string text = std::to_string(t) + ":" + std::to_string(i) + ":" + padding;
                ZoLogInfoType kinds[] = {INFO_TEXT};
                const char* values[] = {text.c_str()};
                logger.Append(LOG_WARNING, kinds, values, 1);
            }
            logger.CloseNode();
        });
    }
    for (auto& thread : threads)
        thread.join();

    static const std::regex pattern(
        R"(^WARNING:\[([0-9a-f]+) : \d\d:\d\d:\d\d\.000\] Worker(\d)\(\): Text = '(\d):(\d+):([a-z]+)'$)");
    const auto lines = logging_test::SplitLines(out.str());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
    std::vector<int> next(static_cast<size_t>(kThreads), 0);
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
        // One digit by the pattern, so it indexes the threads' tables.
        const size_t t = std::stoul(m[3]);
        ASSERT_EQ(std::stoul(m[2]), t) << line;
        ASSERT_EQ(m[1], threadHex[t]) << line;
        ASSERT_EQ(m[5], std::string(120, static_cast<char>('a' + t))) << line;
        ASSERT_EQ(std::stoi(m[4]), next[t]) << line;
        ++next[t];
    }
}

// Guards the first records of several threads racing to open the library's own file:
// it is opened once, and no thread's record is lost to a second truncation.
TEST(GlobalLoggerConcurrencyTest, RacingFirstRecordsOpenTheLogFileOnce) {
    TempHome home{"logging"};
    g_bTurnOnDynamicLog = true;
    constexpr int kThreads = 8;
    GlobalLogger logger;
    StartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string text = "racer " + std::to_string(t);
            ZoLogInfoType kinds[] = {INFO_TEXT};
            const char* values[] = {text.c_str()};
            start.Arrive();
            logger.Append(LOG_INFO, kinds, values, 1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    g_bTurnOnDynamicLog = false;
    g_InnerGantryLogStream.close();

    const std::string text = logging_test::ReadFile(home.Path() + "/Library/Logs/Velmora/Gantry.log");
    EXPECT_EQ(CountOf(text, "LOGGING STARTED"), 1u) << text;
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(text.find("Text = 'racer " + std::to_string(t) + "'"), std::string::npos) << text;
}

} // namespace
