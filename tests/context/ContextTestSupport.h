// Shared pieces of the context-layer tests: a capture of the library's log records,
// wrappers that carry GL names made by the test, and a fixture with an initialised
// holder on the host context.
#ifndef GANTRY_TESTS_CONTEXT_CONTEXTTESTSUPPORT_H
#define GANTRY_TESTS_CONTEXT_CONTEXTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "GLInterposer.h"
#include "HostContextFixture.h"

namespace context_test {

// Turns dynamic logging on and collects every record the library writes while the
// object lives; the switch is off again afterwards.
class LogCapture {
public:
    LogCapture() {
        g_GlobalLogger.Subscribe(&stream, LOG_INFO);
        g_bTurnOnDynamicLog = true;
    }
    ~LogCapture() {
        g_bTurnOnDynamicLog = false;
        g_GlobalLogger.UnSubscribe(&stream);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The Text field of every record of the level, in order.
    std::vector<std::string> Texts(ZoLogType level) const {
        static const char* const kTags[] = {"INFO:   ", "WARNING:", "ERROR:  "};
        std::vector<std::string> texts;
        std::istringstream lines(stream.str());
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, 8, kTags[level]) != 0) continue;
            const std::string open = "Text = '";
            const std::string close = "'; SrcFile = '";
            const size_t from = line.find(open);
            const size_t to = line.rfind(close);
            if (from != std::string::npos && to != std::string::npos && to >= from + open.size())
                texts.push_back(line.substr(from + open.size(), to - from - open.size()));
        }
        return texts;
    }
    std::string All() const { return stream.str(); }

private:
    std::ostringstream stream;
};

// Wrappers that name GL objects the test made itself, so that the holder's shadow is
// tested on its own, independent of how the wrappers create their objects.
template <typename Wrapper> class Named : public Wrapper {
public:
    explicit Named(unsigned int name) { this->nID = name; }
    ~Named() override { this->nID = 0; }
};
using NamedBuffer = Named<GLBuffer>;
using NamedShader = Named<GLShader>;
using NamedFramebuffer = Named<GLFrameBufferObject>;
using NamedQuery = Named<GLQueryObject>;

// A host context current on the test thread, the interposer on the GL table, and a
// holder on the host context. Tests that need GL to look different before the holder
// is initialised configure `gli` and then call InitHolder themselves.
class HolderFixture : public HostContextFixture {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        if (HasFatalFailure()) return;
        gli = std::make_unique<GLInterposer>();
        ASSERT_TRUE(holder.Attach(GLContext{HostCGL()}));
    }
    void TearDown() override {
        gli.reset();
        HostContextFixture::TearDown();
    }
    void InitHolder(bool external = false) { ASSERT_TRUE(holder.Initialize(external)); }

    std::unique_ptr<GLInterposer> gli;
    GLContextHolder holder;
};

inline GLint GLInteger(GLenum pname) {
    GLint value = 0;
    gl.GetIntegerv(pname, &value);
    return value;
}

} // namespace context_test

#endif
