// Fixtures of the suites that work on a GLContextHolder: a host context current on the test's
// thread, the GL interposer on the GL table (forwarding to Mesa unless a test asks otherwise)
// and a holder attached to the host context.
#ifndef GANTRY_TESTS_SUPPORT_HOLDERFIXTURE_H
#define GANTRY_TESTS_SUPPORT_HOLDERFIXTURE_H

#include <memory>
#include <string>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "GLInterposer.h"
#include "GLQueries.h"
#include "HostContextFixture.h"
#include "LogCapture.h"

// The holder is attached but not initialised: tests that need GL to look different to the
// holder's capability test configure `interposer` first and then call InitHolder.
class HolderFixture : public HostContextFixture {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        if (HasFatalFailure()) return;
        interposer = std::make_unique<GLInterposer>();
        ASSERT_TRUE(holder.Attach(GLContext{HostCGL()}));
    }
    void TearDown() override {
        capturedLog.reset();
        g_bTurnOnDynamicLog = false;
        interposer.reset();
        HostContextFixture::TearDown();
    }

    void InitHolder(bool external = false) { ASSERT_TRUE(holder.Initialize(external)); }

    // Turns dynamic logging on and collects every record until the test ends. The home folder
    // points into a temporary folder so that no log file can land elsewhere.
    void CaptureLog(const std::string& label = "log") { capturedLog = std::make_unique<CapturedLog>(label); }
    std::string LogText() const { return capturedLog ? capturedLog->All() : std::string(); }

    // Drains GL's own error queue (and anything injected); the number of errors read.
    static int DrainErrors() {
        int count = 0;
        while (gl.GetError() != GL_NO_ERROR && count < 100)
            ++count;
        return count;
    }

    std::unique_ptr<GLInterposer> interposer;
    GLContextHolder holder;

private:
    std::unique_ptr<CapturedLog> capturedLog;
};

// The holder initialised on set-up and the interposer's counts cleared, so that a test counts
// only the calls of what it does itself.
class InitialisedHolderFixture : public HolderFixture {
protected:
    void SetUp() override {
        HolderFixture::SetUp();
        if (HasFatalFailure()) return;
        InitHolder();
        interposer->ResetCounts();
    }
};

#endif
