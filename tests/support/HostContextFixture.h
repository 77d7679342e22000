#pragma once
// GoogleTest fixture: a host context, current on the test's thread for the whole test.

#include "HostContext.h"

#include <gtest/gtest.h>
#include <memory>

class HostContextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<HostContext>();
        ASSERT_TRUE(host->Valid()) << "no host GL context could be made";
        ASSERT_TRUE(host->MakeCurrent());
    }
    void TearDown() override {
        CGLSetCurrentContext(nullptr);
        host.reset();
    }
    CGLContextObj HostCGL() const { return host->Get(); }

    std::unique_ptr<HostContext> host;
};
