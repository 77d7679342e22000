// The error contract shared by every wrapper: CheckErrors and the base part of Init.

#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "ObjectsFixture.h"

namespace {

class GLResourceTest : public ObjectsTest {};

// Guards against reading (and so losing or stalling on) GL errors while diagnostics are
// off: the queue must be left to its owner.
TEST_F(GLResourceTest, CheckErrorsWithLoggingOffLeavesErrorsQueued) {
    GLQueryObject query;
    ASSERT_TRUE(query.Init(&holder));
    interposer->InjectError(GL_INVALID_VALUE, 3);

    EXPECT_TRUE(query.CheckErrors());
    EXPECT_EQ(interposer->Calls("glGetError"), 0u);
    EXPECT_EQ(DrainErrors(), 3);
}

// Guards the bound on error reads: ten records at most, the rest stays queued, and any
// error makes the result false.
TEST_F(GLResourceTest, CheckErrorsWithLoggingOnLogsTenOfTwelveAndLeavesTwo) {
    GLQueryObject query;
    ASSERT_TRUE(query.Init(&holder));
    CaptureLog();
    interposer->InjectError(GL_INVALID_OPERATION, 12);

    EXPECT_FALSE(query.CheckErrors());

    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, "glGetError() == 0x502"), 10u) << log;
    EXPECT_EQ(CountOf(log, "CheckErrors()"), 10u) << "records are written inside the CheckErrors node";
    EXPECT_EQ(DrainErrors(), 2);
}

// Guards the "initialised but nameless" rule: an Init whose holder lacks what the
// wrapper needs produces no GL name and must fail although GL reported nothing.
TEST_F(GLResourceTest, InitWithoutNeededExtensionFailsWithoutAnyGLError) {
    ReinitialiseWithout({"GL_ARB_occlusion_query", "GL_EXT_framebuffer_multisample"});

    GLQueryObject query;
    EXPECT_FALSE(query.Init(&holder));
    EXPECT_EQ(query.GetID(), 0u);
    EXPECT_TRUE(query.IsInitCalled());

    GLRenderBufferImage multisampled;
    EXPECT_FALSE(multisampled.Init(&holder, GL_RGBA, 16, 16, 4));
    EXPECT_EQ(multisampled.GetID(), 0u);

    EXPECT_EQ(interposer->Calls("glGenQueriesARB"), 0u);
    EXPECT_EQ(interposer->Calls("glGenRenderbuffersEXT"), 0u);
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards against a wrapper keeping a stale holder or name: a null holder fails, and
// re-initialising frees the previous GL object first.
TEST_F(GLResourceTest, InitFreesWhatTheWrapperHeldAndRefusesNullHolder) {
    GLQueryObject query;
    ASSERT_TRUE(query.Init(&holder));
    ASSERT_NE(query.GetID(), 0u);
    interposer->ResetCounts();

    EXPECT_FALSE(query.Init(nullptr));
    EXPECT_EQ(query.GetID(), 0u);
    EXPECT_EQ(query.GetHolder(), nullptr);
    EXPECT_EQ(interposer->Calls("glDeleteQueriesARB"), 1u);
}

} // namespace
