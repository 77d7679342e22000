// GoogleTest fixture: a host context current on the test's thread, the GL interposer on the
// GL table (forwarding to Mesa unless a test asks otherwise) and a log capture a test may
// start. The base of the holder and manager fixtures.
#ifndef GANTRY_TESTS_SUPPORT_INTERPOSEDHOSTFIXTURE_H
#define GANTRY_TESTS_SUPPORT_INTERPOSEDHOSTFIXTURE_H

#include <memory>

#include "GLInterposer.h"
#include "HostContextFixture.h"
#include "LogCapture.h"

class InterposedHostFixture : public HostContextFixture, protected FixtureLog {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        if (HasFatalFailure()) return;
        interposer = std::make_unique<GLInterposer>();
    }
    void TearDown() override {
        EndLogCapture();
        interposer.reset();
        HostContextFixture::TearDown();
    }

    std::unique_ptr<GLInterposer> interposer;
};

#endif
