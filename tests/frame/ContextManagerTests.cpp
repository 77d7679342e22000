// The context-use bracket on real EGL contexts.

#include "HostContextFixture.h"

#include <Gantry/ExportedFunctions.h>
#include <GantryPlatform/CGL.h>

#include <climits>

namespace {

using ContextManagerOnHost = HostContextFixture;

// Guards against EndUseContext leaving the host's context current (or reading its
// argument): whatever it is given, the thread ends with no current context.
TEST_F(ContextManagerOnHost, EndUseContextLeavesNoCurrentContext) {
    IContextManagerGL* manager = GetContextManagerGL();
    for (int argument : {0, 1, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(argument);
        ASSERT_TRUE(host->MakeCurrent());
        ASSERT_EQ(HostCGL(), CGLGetCurrentContext());
        EXPECT_EQ(kCGLNoError, manager->EndUseContext(argument));
        EXPECT_EQ(nullptr, CGLGetCurrentContext());
    }
    // With nothing current it still succeeds.
    EXPECT_EQ(kCGLNoError, manager->EndUseContext(0));
    EXPECT_EQ(nullptr, CGLGetCurrentContext());
}

// Guards against BeginUseContext touching the current context or reading its argument.
TEST_F(ContextManagerOnHost, BeginUseContextChangesNothing) {
    IContextManagerGL* manager = GetContextManagerGL();
    GLContext other = {nullptr};
    EXPECT_EQ(0, manager->BeginUseContext(nullptr));
    EXPECT_EQ(0, manager->BeginUseContext(&other));
    EXPECT_EQ(HostCGL(), CGLGetCurrentContext());
}

} // namespace
