// Fixtures of the suites that work on a GLContextHolder: a host context current on the test's
// thread, the GL interposer on the GL table (forwarding to Mesa unless a test asks otherwise)
// and a holder attached to the host context.
#ifndef GANTRY_TESTS_SUPPORT_HOLDERFIXTURE_H
#define GANTRY_TESTS_SUPPORT_HOLDERFIXTURE_H

#include <string>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "GLQueries.h"
#include "InterposedHostFixture.h"

// The holder is attached but not initialised: tests that need GL to look different to the
// holder's capability test configure `interposer` first and then call InitHolder.
class HolderFixture : public InterposedHostFixture {
protected:
    void SetUp() override {
        InterposedHostFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(holder.Attach(GLContext{HostCGL()}));
    }

    void InitHolder(bool external = false) { ASSERT_TRUE(holder.Initialize(external)); }

    // Initialises the holder again with extensions hidden from or added to what GL reports,
    // so that wrappers initialised afterwards see the changed capability record; the
    // interposer's counts start again.
    void ReinitialiseWithout(const std::vector<std::string>& extensions) { Reinitialise(extensions, {}); }
    void ReinitialiseWith(const std::vector<std::string>& extensions) { Reinitialise({}, extensions); }

    GLContextHolder holder;

private:
    void Reinitialise(const std::vector<std::string>& hidden, const std::vector<std::string>& added) {
        for (const std::string& name : hidden)
            interposer->HideExtension(name);
        for (const std::string& name : added)
            interposer->AddExtension(name);
        ASSERT_TRUE(holder.Initialize(false));
        interposer->ResetCounts();
    }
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
