#pragma once
// Fixture of the GL object wrapper tests: a host context current on the test's thread, a
// holder initialised on it and the GL interposer in place (forwarding to Mesa unless a
// test asks otherwise). Log records can be captured with dynamic logging switched on.

#include <GantryPlatform/Folders.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "GLInterposer.h"
#include "HostContextFixture.h"

class ObjectsTest : public HostContextFixture {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        interposer = std::make_unique<GLInterposer>();
        ASSERT_TRUE(holder.Attach(GLContext{HostCGL()}));
        ASSERT_TRUE(holder.Initialize(false));
        interposer->ResetCounts();
    }

    void TearDown() override {
        if (logStream) {
            g_GlobalLogger.UnSubscribe(logStream.get());
            GantryTestSetHomeDirectory(nullptr);
            std::error_code ignored;
            std::filesystem::remove_all(logHome, ignored);
        }
        g_bTurnOnDynamicLog = false;
        interposer.reset();
        HostContextFixture::TearDown();
    }

    // Hides extensions from the holder's capability test and initialises it again, so
    // that wrappers initialised afterwards see the reduced capability record.
    void ReinitialiseWithout(const std::vector<std::string>& extensions) {
        for (const std::string& name : extensions)
            interposer->HideExtension(name);
        ASSERT_TRUE(holder.Initialize(false));
        interposer->ResetCounts();
    }

    // Turns dynamic logging on and collects every record in a string stream. The home
    // folder points into the temporary folder so that no log file can land elsewhere.
    void CaptureLog() {
        logHome = std::filesystem::temp_directory_path() / ("gantry-objects-" + std::to_string(getpid()));
        std::filesystem::create_directories(logHome);
        GantryTestSetHomeDirectory(logHome.c_str());
        logStream = std::make_unique<std::ostringstream>();
        g_GlobalLogger.Subscribe(logStream.get(), LOG_INFO);
        g_bTurnOnDynamicLog = true;
    }

    std::string LogText() const { return logStream ? logStream->str() : std::string(); }

    static size_t CountOf(const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

    // Drains GL's own error queue (and anything injected); the number of errors read.
    static int DrainErrors() {
        int count = 0;
        while (gl.GetError() != GL_NO_ERROR && count < 100)
            ++count;
        return count;
    }

    static GLint Integer(GLenum pname) {
        GLint value = -1;
        gl.GetIntegerv(pname, &value);
        return value;
    }

    GLContextHolder holder;
    std::unique_ptr<GLInterposer> interposer;

private:
    std::filesystem::path logHome;
    std::unique_ptr<std::ostringstream> logStream;
};
