// The record line, fan-out by level, subscriptions and per-thread node stacks of
// the global logger, checked through its interface on streams the test owns.
#include "Common/Logging/DynamicLog.h"
#include "Common/Logging/GlobalLogger.h"

#include <Gantry/Identities.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The calling thread's handle in hexadecimal, worked out independently of the logger.
std::string ThisThreadHex() {
    char text[32];
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(pthread_self()));
    return text;
}

// One line as the logger writes it, split into its parts.
struct Line {
    bool bMatched = false;
    std::string tag, thread, clock, path, info;
};

Line Parse(const std::string& text) {
    static const std::regex pattern(R"(^(.{8})\[([0-9a-f]+) : (\d\d:\d\d:\d\d)\.000\] (.*?): (.*)\n$)");
    Line line;
    std::smatch match;
    if (std::regex_match(text, match, pattern)) {
        line.bMatched = true;
        line.tag = match[1];
        line.thread = match[2];
        line.clock = match[3];
        line.path = match[4];
        line.info = match[5];
    }
    return line;
}

class GlobalLoggerTest : public ::testing::Test {
protected:
    // Dynamic logging off: the logger must never open its own file behind the test.
    void SetUp() override { g_bTurnOnDynamicLog = false; }

    // Subscribes a stream and forgets its start line.
    void Attach(std::ostringstream& stream, ZoLogType level) {
        ASSERT_TRUE(logger.Subscribe(&stream, level));
        stream.str("");
    }

    bool Text(ZoLogType level, const char* text) {
        ZoLogInfoType kinds[] = {INFO_TEXT};
        const char* values[] = {text};
        return logger.Append(level, kinds, values, 1);
    }

    GlobalLogger logger;
};

// Guards the byte layout of a line: tag width, brackets, separators, path and fields.
TEST_F(GlobalLoggerTest, WritesTheRecordLineByteForByte) {
    std::ostringstream out;
    Attach(out, LOG_INFO);
    ASSERT_TRUE(logger.OpenNode("GetCurrentBuffer"));
    ZoLogInfoType kinds[] = {INFO_TEXT, INFO_SRCFILE};
    const char* values[] = {"Wrong Buffer target 7", "Common/OpenGLHelpers/GLContextHelpers#1116"};
    ASSERT_TRUE(logger.Append(LOG_ERROR, kinds, values, 2));

    const std::string text = out.str();
    const Line line = Parse(text);
    ASSERT_TRUE(line.bMatched) << text;
    EXPECT_EQ(line.thread, ThisThreadHex());
    const std::string expected = "ERROR:  [" + line.thread + " : " + line.clock +
                                 ".000] GetCurrentBuffer(): Text = 'Wrong Buffer target 7'; "
                                 "SrcFile = 'Common/OpenGLHelpers/GLContextHelpers#1116'\n";
    EXPECT_EQ(text, expected);
}

// Guards the tag of each level, each exactly eight bytes.
TEST_F(GlobalLoggerTest, TagsEachLevelWithItsEightByteTag) {
    const struct {
        ZoLogType level;
        const char* tag;
    } cases[] = {{LOG_INFO, "INFO:   "}, {LOG_WARNING, "WARNING:"}, {LOG_ERROR, "ERROR:  "}};
    std::ostringstream out;
    Attach(out, LOG_INFO);
    for (const auto& c : cases) {
        out.str("");
        ASSERT_TRUE(Text(c.level, "x"));
        EXPECT_EQ(Parse(out.str()).tag, c.tag) << out.str();
    }
}

// Guards the path text: empty with no node, outermost first joined by "::", and a
// closed node leaving the path.
TEST_F(GlobalLoggerTest, PathNamesTheOpenNodesOfTheThread) {
    std::ostringstream out;
    Attach(out, LOG_INFO);
    std::string paths[3];
    Text(LOG_INFO, "m");
    paths[0] = out.str();
    logger.OpenNode("CreateTexture");
    logger.OpenNode("SetData");
    out.str("");
    Text(LOG_INFO, "m");
    paths[1] = Parse(out.str()).path;
    logger.CloseNode();
    out.str("");
    Text(LOG_INFO, "m");
    paths[2] = Parse(out.str()).path;

    EXPECT_NE(paths[0].find(".000] : Text = 'm'"), std::string::npos) << paths[0];
    EXPECT_EQ(paths[1], "CreateTexture()::SetData()");
    EXPECT_EQ(paths[2], "CreateTexture()");
}

// Guards the field names (an unknown kind is named "Unknown") and that values are
// written unescaped, quotes and line breaks included.
TEST_F(GlobalLoggerTest, WritesFieldNamesAndValuesUnchanged) {
    std::ostringstream out;
    Attach(out, LOG_INFO);
    ZoLogInfoType kinds[] = {INFO_TEXT,
                             INFO_SRCFILE,
                             INFO_TIMESTAMP,
                             INFO_GLCONTEXT,
                             static_cast<ZoLogInfoType>(9),
                             static_cast<ZoLogInfoType>(-1)};
    const char* values[] = {"it's", "two\nlines", "", "0x1", "'", "\\n"};
    ASSERT_TRUE(logger.Append(LOG_INFO, kinds, values, 6));
    const std::string text = out.str();
    const std::string info = "Text = 'it's'; SrcFile = 'two\nlines'; Timestamp = ''; GLContext = '0x1'; "
                             "Unknown = '''; Unknown = '\\n'\n";
    ASSERT_GE(text.size(), info.size());
    EXPECT_EQ(text.substr(text.size() - info.size()), info);
    EXPECT_EQ(text.find("] : Text = "), text.find("] ")) << text;
}

// Guards the time of day and the start line's date against UTC, a month counted
// from 0, a four-digit year or swapped fields: a zone with a half-hour offset makes
// local time differ from UTC in hours and minutes.
TEST_F(GlobalLoggerTest, TimeIsLocalAndStartLineCarriesTheDate) {
    setenv("TZ", "GTT-5:30", 1);
    tzset();
    auto format = [](time_t when, const char* pattern) {
        struct tm local;
        localtime_r(&when, &local);
        char text[64];
        strftime(text, sizeof text, pattern, &local);
        return std::string(text);
    };

    std::ostringstream out;
    const time_t before = time(nullptr);
    ASSERT_TRUE(logger.Subscribe(&out, LOG_INFO));
    const std::string start = out.str();
    out.str("");
    ASSERT_TRUE(Text(LOG_INFO, "t"));
    const time_t after = time(nullptr);
    const std::string clock = Parse(out.str()).clock;

    bool startMatches = false, clockMatches = false;
    for (time_t when = before; when <= after; ++when) {
        startMatches |= start == "LOGGING STARTED [" + format(when, "%y/%m/%d %H:%M:%S") + ".000]\n";
        clockMatches |= clock == format(when, "%H:%M:%S");
    }
    EXPECT_TRUE(startMatches) << start;
    EXPECT_TRUE(clockMatches) << clock;
}

// Guards fan-out: a record of level T reaches the lists 0..T and no list above it.
TEST_F(GlobalLoggerTest, FansOutToTheListsUpToTheRecordLevel) {
    std::ostringstream atInfo, atWarning, atError;
    Attach(atInfo, LOG_INFO);
    Attach(atWarning, LOG_WARNING);
    Attach(atError, LOG_ERROR);
    const struct {
        ZoLogType level;
        bool info, warning, error;
    } cases[] = {
        {LOG_INFO, true, false, false},
        {LOG_WARNING, true, true, false},
        {LOG_ERROR, true, true, true},
    };
    for (const auto& c : cases) {
        atInfo.str("");
        atWarning.str("");
        atError.str("");
        ASSERT_TRUE(Text(c.level, "r"));
        EXPECT_EQ(!atInfo.str().empty(), c.info) << "level " << c.level;
        EXPECT_EQ(!atWarning.str().empty(), c.warning) << "level " << c.level;
        EXPECT_EQ(!atError.str().empty(), c.error) << "level " << c.level;
    }
}

// Guards the line-per-list rule for a stream in two lists, and that UnSubscribe
// removes only its first entry (the lowest level).
TEST_F(GlobalLoggerTest, StreamInTwoListsGetsALinePerListUntilUnsubscribed) {
    std::ostringstream both;
    Attach(both, LOG_INFO);
    Attach(both, LOG_ERROR);
    auto linesFor = [&](ZoLogType level) {
        both.str("");
        Text(level, "r");
        const std::string text = both.str();
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_EQ(linesFor(LOG_ERROR), 2);
    EXPECT_EQ(linesFor(LOG_WARNING), 1);

    ASSERT_TRUE(logger.UnSubscribe(&both));
    EXPECT_EQ(linesFor(LOG_INFO), 0);
    EXPECT_EQ(linesFor(LOG_ERROR), 1);
    ASSERT_TRUE(logger.UnSubscribe(&both));
    EXPECT_FALSE(logger.UnSubscribe(&both));
    EXPECT_EQ(linesFor(LOG_ERROR), 0);
}

// Guards duplicate and bad subscriptions: refused, no second start line, lists unchanged.
TEST_F(GlobalLoggerTest, RefusesDuplicateNullAndUnknownLevelSubscriptions) {
    std::ostringstream out;
    EXPECT_TRUE(logger.Subscribe(&out, LOG_WARNING));
    EXPECT_FALSE(logger.Subscribe(&out, LOG_WARNING));
    EXPECT_FALSE(logger.Subscribe(nullptr, LOG_INFO));
    EXPECT_FALSE(logger.Subscribe(&out, static_cast<ZoLogType>(3)));
    EXPECT_FALSE(logger.Subscribe(&out, static_cast<ZoLogType>(-1)));
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("LOGGING STARTED [", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);

    out.str("");
    Text(LOG_WARNING, "once");
    const std::string record = out.str();
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
}

// Guards Append's refusals: no fields, missing arrays or values, or a level outside
// the three, write nothing to any list.
TEST_F(GlobalLoggerTest, AppendWithBadArgumentsWritesNothing) {
    std::ostringstream atInfo, atWarning, atError;
    Attach(atInfo, LOG_INFO);
    Attach(atWarning, LOG_WARNING);
    Attach(atError, LOG_ERROR);
    ZoLogInfoType kinds[] = {INFO_TEXT, INFO_SRCFILE};
    const char* values[] = {"a", "b"};
    const char* withNull[] = {"a", nullptr};

    EXPECT_FALSE(logger.Append(LOG_ERROR, kinds, values, 0));
    EXPECT_FALSE(logger.Append(LOG_ERROR, kinds, values, -1));
    EXPECT_FALSE(logger.Append(LOG_ERROR, nullptr, values, 2));
    EXPECT_FALSE(logger.Append(LOG_ERROR, kinds, nullptr, 2));
    EXPECT_FALSE(logger.Append(LOG_ERROR, kinds, withNull, 2));
    EXPECT_FALSE(logger.Append(static_cast<ZoLogType>(3), kinds, values, 2));
    EXPECT_FALSE(logger.Append(static_cast<ZoLogType>(1000), kinds, values, 2));
    EXPECT_FALSE(logger.Append(static_cast<ZoLogType>(-1), kinds, values, 2));
    EXPECT_EQ(atInfo.str() + atWarning.str() + atError.str(), "");

    // With no subscriber at all a good record is still accepted.
    GlobalLogger quiet;
    EXPECT_TRUE(quiet.Append(LOG_ERROR, kinds, values, 2));
}

// Guards the library boundary against a host's stream that throws: with
// exceptions(badbit) a failing device makes every write throw. Subscribe and Append
// still answer, nothing is thrown, and a stream subscribed after the failing one still
// gets every line.
TEST_F(GlobalLoggerTest, FailingHostStreamThrowsNothingAndStarvesNoOtherStream) {
    // A device that accepts nothing.
    struct FailingDevice : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } device;
    std::ostream failing(&device);
    failing.exceptions(std::ios::badbit);
    std::ostringstream healthy;

    EXPECT_NO_THROW(EXPECT_TRUE(logger.Subscribe(&failing, LOG_INFO)));
    Attach(healthy, LOG_INFO);
    for (const char* text : {"first", "second"})
        EXPECT_NO_THROW(EXPECT_TRUE(Text(LOG_ERROR, text)));
    EXPECT_NE(healthy.str().find("first"), std::string::npos);
    EXPECT_NE(healthy.str().find("second"), std::string::npos);
    EXPECT_TRUE(logger.UnSubscribe(&failing));
}

// Guards per-thread stacks: another thread's nodes never show in this thread's path.
TEST_F(GlobalLoggerTest, KeepsTheNodesOfTwoThreadsApart) {
    std::ostringstream out;
    Attach(out, LOG_INFO);
    logger.OpenNode("A");
    logger.OpenNode("B");
    std::string other;
    std::thread([&] {
        Text(LOG_INFO, "other");
        other = out.str();
        logger.OpenNode("C");
        out.str("");
        Text(LOG_INFO, "other");
        other += out.str();
    }).join();
    out.str("");
    Text(LOG_INFO, "mine");

    const auto lines = other.find('\n');
    ASSERT_NE(lines, std::string::npos);
    EXPECT_EQ(Parse(other.substr(0, lines + 1)).path, "");
    EXPECT_EQ(Parse(other.substr(lines + 1)).path, "C()");
    EXPECT_EQ(Parse(out.str()).path, "A()::B()");
}

// Guards CloseNode on an empty stack: false and no underflow; true once per open node.
TEST_F(GlobalLoggerTest, CloseNodeReportsWhetherANodeWasOpen) {
    EXPECT_FALSE(logger.CloseNode());
    EXPECT_TRUE(logger.OpenNode("Only"));
    EXPECT_TRUE(logger.CloseNode());
    EXPECT_FALSE(logger.CloseNode());
    EXPECT_FALSE(logger.OpenNode(nullptr));
    EXPECT_FALSE(logger.CloseNode());
}

// Guards the identity table of the logger and its non-counting references.
TEST_F(GlobalLoggerTest, AnswersItsOwnIdentitiesOnly) {
    IGlobalLogger* self = &logger;
    void* out = &out;
    EXPECT_EQ(self->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(self));
    out = nullptr;
    EXPECT_EQ(self->QueryInterface(IID_GlobalLogger, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(self));
    EXPECT_EQ(self->QueryInterface(IID_ContextManagerGL, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(self->QueryInterface(IID_GlobalLogger, nullptr), S_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(self->AddRef(), 1u);
        EXPECT_EQ(self->Release(), 1u);
    }
}

} // namespace
