// Query wrapper: occlusion and timer queries, result polling, refusals and release.

#include <Gantry/Identities.h>

#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "ObjectsFixture.h"

namespace {

const int kSide = 16;

class GLQueryObjectTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(target.Init(&holder, GL_RGBA8, kSide, kSide));
        ASSERT_TRUE(fbo.Init(&holder, kSide, kSide, false));
        ASSERT_TRUE(fbo.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, target.GetID()));
        ASSERT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
        gl.Viewport(0, 0, kSide, kSide);
        interposer->ResetCounts();
    }

    // A rectangle in normalised device coordinates, drawn with the fixed pipeline.
    static void DrawRect(float x0, float y0, float x1, float y1) {
        gl.Begin(GL_QUADS);
        gl.Vertex2f(x0, y0);
        gl.Vertex2f(x1, y0);
        gl.Vertex2f(x1, y1);
        gl.Vertex2f(x0, y1);
        gl.End();
    }

    GLTexture target;
    GLFrameBufferObject fbo;
};

// Guards the occlusion result path: the count of a drawn rectangle comes back exactly.
TEST_F(GLQueryObjectTest, OcclusionQueryCountsTheSamplesOfADrawnQuad) {
    struct Case {
        const char* name;
        float x1;
        long long samples;
    };
    const Case cases[] = {
        {"whole target", 1.f, kSide * kSide}, {"left half", 0.f, kSide * kSide / 2}, {"nothing", -1.f, 0}};
    GLQueryObject query;
    ASSERT_TRUE(query.Init(&holder));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(query.BeginQuery(GL_SAMPLES_PASSED_ARB));
        EXPECT_EQ(query.GetState(), 1u);
        DrawRect(-1.f, -1.f, c.x1, 1.f);
        ASSERT_TRUE(query.EndQuery());
        EXPECT_EQ(query.GetState(), 2u);
        long long result = -7;
        ASSERT_TRUE(query.GetQuery(result, true));
        EXPECT_EQ(result, c.samples);
        // Once the result is there, the polling form answers it too.
        result = -7;
        EXPECT_TRUE(query.GetQuery(result, false));
        EXPECT_EQ(result, c.samples);
    }
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards the 64-bit timer path: a non-negative GPU time through the run-time entry point.
TEST_F(GLQueryObjectTest, TimeElapsedQueryReturnsANonNegativeTime) {
    GLQueryObject query;
    ASSERT_TRUE(query.Init(&holder));
    ASSERT_TRUE(query.BeginQuery(GL_TIME_ELAPSED_EXT));
    DrawRect(-1.f, -1.f, 1.f, 1.f);
    ASSERT_TRUE(query.EndQuery());
    long long result = -7;
    ASSERT_TRUE(query.GetQuery(result, true));
    EXPECT_GE(result, 0);
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards the mend for contexts without timer queries: a time-elapsed query is refused at
// BeginQuery, so its 64-bit result entry point is never called when it is missing.
TEST_F(GLQueryObjectTest, TimeElapsedQueryIsRefusedWithoutTimerQueries) {
    struct Case {
        const char* name;
        bool hideExtension;
        bool refuseEntryPoint;
    };
    const Case cases[] = {{"extension missing", true, false}, {"entry point missing", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refuseEntryPoint) interposer->RefuseProcAddress("glGetQueryObjecti64vEXT");
        ReinitialiseWithout(c.hideExtension ? std::vector<std::string>{"GL_EXT_timer_query"}
                                            : std::vector<std::string>{});
        GLQueryObject query;
        ASSERT_TRUE(query.Init(&holder));
        EXPECT_FALSE(query.BeginQuery(GL_TIME_ELAPSED_EXT));
        EXPECT_EQ(query.GetState(), 0u);
        EXPECT_EQ(interposer->Calls("glBeginQueryARB"), 0u);
        long long result = 5;
        EXPECT_TRUE(query.GetQuery(result, true));
        EXPECT_EQ(result, -1) << "treated as never begun";
        EXPECT_TRUE(query.BeginQuery(GL_SAMPLES_PASSED_ARB)) << "occlusion queries still work";
        EXPECT_TRUE(query.EndQuery());
    }
}

// Guards the answers of a query that has no result to give: never begun gives -1 and
// true; a running one polled without waiting gives false and leaves the result alone;
// ending a query whose target has none active fails and keeps the state.
TEST_F(GLQueryObjectTest, ResultsOfQueriesWithoutAResult) {
    GLQueryObject query;
    ASSERT_TRUE(query.Init(&holder));
    long long result = 42;
    EXPECT_TRUE(query.GetQuery(result, false));
    EXPECT_EQ(result, -1);

    EXPECT_FALSE(query.EndQuery());
    EXPECT_EQ(query.GetState(), 0u);

    ASSERT_TRUE(query.BeginQuery(GL_SAMPLES_PASSED_ARB));
    result = 42;
    EXPECT_FALSE(query.GetQuery(result, false));
    EXPECT_EQ(result, 42);
    ASSERT_TRUE(query.EndQuery());
    EXPECT_FALSE(query.EndQuery()) << "nothing active any more";
    EXPECT_EQ(query.GetState(), 2u);
    DrainErrors(); // asking a running query for its availability is a GL error
}

// Guards the ownership of a running query: waiting for the result of a running query
// answers false (GL has none to give), one object's EndQuery must not end another
// object's query, and a query running on one target cannot begin on the other (GL
// refuses it; the shadow must not record it on both).
TEST_F(GLQueryObjectTest, RunningQueriesBelongToTheObjectThatBeganThem) {
    GLQueryObject running, other;
    ASSERT_TRUE(running.Init(&holder));
    ASSERT_TRUE(other.Init(&holder));
    ASSERT_TRUE(running.BeginQuery(GL_SAMPLES_PASSED_ARB));
    long long result = 42;
    EXPECT_FALSE(running.GetQuery(result, true));
    EXPECT_EQ(result, 42);

    // `other` runs once on the same target, so that its target is that of `running`.
    ASSERT_TRUE(running.EndQuery());
    ASSERT_TRUE(other.BeginQuery(GL_SAMPLES_PASSED_ARB));
    ASSERT_TRUE(other.EndQuery());
    ASSERT_TRUE(running.BeginQuery(GL_SAMPLES_PASSED_ARB));
    EXPECT_FALSE(other.EndQuery());
    EXPECT_EQ(holder.GetActiveQuery(GL_SAMPLES_PASSED_ARB), &running);
    EXPECT_EQ(running.GetState(), 1u);

    EXPECT_FALSE(running.BeginQuery(GL_TIME_ELAPSED_EXT));
    EXPECT_EQ(holder.GetActiveQuery(GL_TIME_ELAPSED_EXT), nullptr);
    EXPECT_EQ(running.GetTarget(), static_cast<unsigned int>(GL_SAMPLES_PASSED_ARB));

    DrawRect(-1.f, -1.f, 1.f, 1.f);
    ASSERT_TRUE(running.EndQuery());
    ASSERT_TRUE(running.GetQuery(result, true));
    EXPECT_EQ(result, kSide * kSide);
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards Free of a running query: GL may keep a deleted query running (Mesa ends it
// itself, other drivers do not), so the target would stay busy in GL while the shadow
// calls it free. Free ends it first; the next query on the target begins and returns
// its result without a GL error.
TEST_F(GLQueryObjectTest, FreeOfARunningQueryFreesItsTarget) {
    GLQueryObject running;
    ASSERT_TRUE(running.Init(&holder));
    ASSERT_TRUE(running.BeginQuery(GL_SAMPLES_PASSED_ARB));
    interposer->ResetCounts();
    ASSERT_TRUE(running.Free());
    EXPECT_EQ(interposer->Calls("glEndQueryARB"), 1u);
    EXPECT_EQ(interposer->Calls("glDeleteQueriesARB"), 1u);
    EXPECT_EQ(holder.GetActiveQuery(GL_SAMPLES_PASSED_ARB), nullptr);
    EXPECT_FALSE(running.isValid());

    GLQueryObject next;
    ASSERT_TRUE(next.Init(&holder));
    ASSERT_TRUE(next.BeginQuery(GL_SAMPLES_PASSED_ARB));
    DrawRect(-1.f, -1.f, 1.f, 1.f);
    ASSERT_TRUE(next.EndQuery());
    long long result = -7;
    ASSERT_TRUE(next.GetQuery(result, true));
    EXPECT_EQ(result, kSide * kSide);
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards the identity rule of queries: no identity at all, out pointer untouched.
TEST_F(GLQueryObjectTest, QueryInterfaceAnswersNothing) {
    GLQueryObject query;
    for (const _GUID* iid : {&IID_IUnknown, &IID_GLQueryObject}) {
        void* out = &query;
        EXPECT_EQ(query.QueryInterface(*iid, &out), E_FAIL);
        EXPECT_EQ(out, &query);
    }
    EXPECT_EQ(query.AddRef(), 1u);
    EXPECT_EQ(query.Release(), 1u);
}

} // namespace
