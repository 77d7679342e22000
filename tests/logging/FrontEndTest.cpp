// The logging front-ends: GLLogger nodes, GlobalLoggerWrapper records with their
// length limits, and the switch that makes both do nothing.
#include "Common/Logging/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Reaches _Message with a real argument list.
void RawMessage(GlobalLoggerWrapper& wrapper, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    wrapper._Message(LOG_ERROR, "f", 1, format, arguments);
    va_end(arguments);
}

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bTurnOnDynamicLog = true;
        ASSERT_TRUE(logger.Subscribe(&out, LOG_INFO));
        out.str("");
    }
    void TearDown() override { g_bTurnOnDynamicLog = false; }

    // The path and the info part of the one line written since the last call.
    // The pattern covers only the head of the line: the recursive regex engine would
    // run out of stack on a 20 KB message.
    std::pair<std::string, std::string> TakeLine() {
        static const std::regex head(R"(^.{8}\[[0-9a-f]+ : \d\d:\d\d:\d\d\.000\] $)");
        const std::string text = out.str();
        out.str("");
        const size_t bracket = text.find("] ");
        if (bracket == std::string::npos || text.find('\n') != text.size() - 1 ||
            !std::regex_match(text.substr(0, bracket + 2), head))
            return {"<no single line>", text};
        const std::string rest = text.substr(bracket + 2, text.size() - bracket - 3);
        const size_t colon = rest.find(": ");
        if (colon == std::string::npos) return {"<no info>", text};
        return {rest.substr(0, colon), rest.substr(colon + 2)};
    }

    // Records a line with no extra node, so the test sees the open path.
    std::string CurrentPath() {
        ZoLogInfoType kinds[] = {INFO_TEXT};
        const char* values[] = {"probe"};
        logger.Append(LOG_INFO, kinds, values, 1);
        return TakeLine().first;
    }

    GlobalLogger logger;
    std::ostringstream out;
};

// Guards the record of Message: Text is the formatted message, SrcFile "file#line",
// and the path ends in the operation's node.
TEST_F(FrontEndTest, MessageWritesTextAndSourceUnderTheNode) {
    GLLogger log(&logger, "GetCurrentBuffer", GLContext{nullptr});
    log.Message(LOG_ERROR, "Common/OpenGLHelpers/GLContextHelpers", 42, "Wrong %s target %d", "Buffer", 7);
    const auto line = TakeLine();
    EXPECT_EQ(line.first, "GetCurrentBuffer()");
    EXPECT_EQ(line.second,
              "Text = 'Wrong Buffer target 7'; SrcFile = 'Common/OpenGLHelpers/GLContextHelpers#42'");

    const int site = __LINE__ + 1;
    LOG_WARNING_MSG(log, "%s", "from the macro");
    EXPECT_EQ(TakeLine().second, "Text = 'from the macro'; SrcFile = '" + std::string(__FILE__) + "#" +
                                     std::to_string(site) + "'");
}

// Guards the two buffers: a message is cut to 20478 characters and "file#line" to 254,
// shorter texts are kept whole.
TEST_F(FrontEndTest, CutsLongMessagesAndSourceTexts) {
    GlobalLoggerWrapper wrapper(&logger);
    const size_t messageLengths[] = {20477, 20478, 20479, 30000};
    for (size_t length : messageLengths) {
        const std::string message(length, 'm');
        wrapper.Message(LOG_INFO, "f", 1, "%s", message.c_str());
        const std::string info = TakeLine().second;
        const std::string expected =
            "Text = '" + std::string(std::min<size_t>(length, 20478), 'm') + "'; SrcFile = 'f#1'";
        EXPECT_EQ(info, expected) << "message of " << length;
    }

    // "#7" adds two characters to the file's.
    const size_t fileLengths[] = {252, 253, 300};
    for (size_t length : fileLengths) {
        const std::string file(length, 'f');
        wrapper.Message(LOG_INFO, file.c_str(), 7, "x");
        const std::string expected = "Text = 'x'; SrcFile = '" + (file + "#7").substr(0, 254) + "'";
        EXPECT_EQ(TakeLine().second, expected) << "file of " << length;
    }
}

// Guards the node's lifetime: closed when its scope ends, by return or by exception,
// nested nodes in order, and a refused (null) name never pops the caller's node.
TEST_F(FrontEndTest, NodesLiveExactlyAsLongAsTheirScope) {
    {
        GLLogger outer(&logger, "Outer");
        {
            GLLogger inner(&logger, "Inner");
            EXPECT_EQ(CurrentPath(), "Outer()::Inner()");
        }
        { GLLogger unnamed(&logger, nullptr); }
        EXPECT_EQ(CurrentPath(), "Outer()");
        try {
            GLLogger throwing(&logger, "Throwing");
            throw std::runtime_error("leaves the operation");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(CurrentPath(), "Outer()");
    }
    EXPECT_EQ(CurrentPath(), "");
    EXPECT_FALSE(logger.CloseNode());
}

// Guards the switch: with dynamic logging off no node is opened and nothing is written
// (a host's own record is all its stream sees), and a site evaluates no argument.
TEST_F(FrontEndTest, DoNothingWhileDynamicLoggingIsOff) {
    g_bTurnOnDynamicLog = false;
    int evaluated = 0;
    {
        GLLogger log(&logger, "Silent");
        log.Message(LOG_ERROR, "f", 1, "%d", 1);
        LOG_ERROR_MSG(log, "%d", ++evaluated);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(CurrentPath(), "");
    }
    EXPECT_EQ(evaluated, 0);
    EXPECT_FALSE(logger.CloseNode());
}

// Guards null arguments: a null logger, file or format writes nothing and never crashes.
TEST_F(FrontEndTest, NullLoggerFileOrFormatWritesNothing) {
    {
        GLLogger none(nullptr, "NoLogger");
        none.Message(LOG_ERROR, "f", 1, "x");
    }
    GlobalLoggerWrapper wrapper(&logger);
    wrapper.Message(LOG_ERROR, nullptr, 1, "x");
    wrapper.Message(LOG_ERROR, "f", 1, nullptr);
    RawMessage(wrapper, nullptr);
    GlobalLoggerWrapper detached(nullptr);
    RawMessage(detached, "x");
    EXPECT_EQ(out.str(), "");
}

} // namespace
