// The holder's shadow of bindings: repeated binds make no GL call, binds of null make
// one, the state GL ends up in matches the shadow, and out-of-range stages never
// leave the 16-entry table.
#include <Gantry/Identities.h>

#include <climits>

#include "ContextTestSupport.h"

using namespace context_test;

namespace {

GLuint MakeBuffer() {
    GLuint name = 0;
    gl.GenBuffersARB(1, &name);
    return name;
}

GLuint MakeFramebuffer() {
    GLuint name = 0;
    gl.GenFramebuffersEXT(1, &name);
    return name;
}

GLuint MakeTexture() {
    GLuint name = 0;
    gl.GenTextures(1, &name);
    return name;
}

class HolderShadowTest : public InitialisedHolderFixture {};

// ---- IGLContext slots that are not binds

TEST_F(HolderShadowTest, InterfaceAnswersNoIdentityAndCountsNothing) {
    void* out = &holder; // must stay as it is
    for (const _GUID& iid : {IID_IUnknown, IID_GLContext, IID_GLTexture})
        EXPECT_EQ(holder.QueryInterface(iid, &out), E_FAIL);
    EXPECT_EQ(out, &holder);
    EXPECT_EQ(holder.QueryInterface(IID_IUnknown, nullptr), E_FAIL);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(holder.AddRef(), 1u);
        EXPECT_EQ(holder.Release(), 1u);
    }
    IGLContext* iface = &holder;
    EXPECT_EQ(static_cast<void*>(iface->ARB()), static_cast<void*>(static_cast<ARBHelper*>(&holder)));
    EXPECT_TRUE(iface->ARB()->bARB_shader_objects);
    EXPECT_EQ(iface->Context()->cglContext, HostCGL());

    CGLSetCurrentContext(nullptr);
    EXPECT_TRUE(iface->MakeCurrent());
    EXPECT_EQ(CGLGetCurrentContext(), HostCGL());
    EXPECT_FALSE(holder.Attach(GLContext{nullptr}));
    EXPECT_EQ(holder.GetContext().cglContext, HostCGL());
}

// A holder that is not valid refuses every operation without touching GL.
TEST_F(HolderShadowTest, InvalidHolderRefusesWithoutGLCalls) {
    GLContextHolder fresh;
    ASSERT_TRUE(fresh.Attach(GLContext{HostCGL()}));
    IGLContext& iface = fresh;
    NamedBuffer buffer(MakeBuffer());
    NamedShader shader(MakeProgram());
    NamedFramebuffer fbo(MakeFramebuffer());
    int ivalue[4] = {};
    float fvalue[4] = {};
    interposer->ResetCounts();
    EXPECT_FALSE(iface.Enable(GL_BLEND));
    EXPECT_FALSE(iface.Disable(GL_BLEND));
    EXPECT_FALSE(iface.BlendColor(1, 1, 1, 1));
    EXPECT_FALSE(iface.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD));
    EXPECT_FALSE(iface.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO));
    EXPECT_FALSE(iface.GetIntegerv(GL_BLEND_SRC_RGB, ivalue, 1));
    EXPECT_FALSE(iface.GetFloatv(GL_BLEND_COLOR, fvalue, 4));
    EXPECT_FALSE(iface.BindShader(&shader));
    EXPECT_FALSE(iface.BindBuffer(GL_ARRAY_BUFFER, &buffer));
    EXPECT_FALSE(fresh.SetActiveTextureStage(0));
    EXPECT_FALSE(fresh.BindTexture(MakeTexture(), 0));
    EXPECT_FALSE(fresh.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    EXPECT_EQ(interposer->TotalCalls(), 1u); // the glGenTextures of the argument
}

TEST_F(HolderShadowTest, EnableAndDisableReachGL) {
    EXPECT_TRUE(holder.Enable(GL_BLEND));
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    EXPECT_TRUE(holder.Disable(GL_BLEND));
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
}

// ---- Buffers

TEST_F(HolderShadowTest, BufferBindIsSkippedWhenRepeatedOnEveryTarget) {
    for (GLenum target : {GLenum(GL_ARRAY_BUFFER), GLenum(GL_ELEMENT_ARRAY_BUFFER),
                          GLenum(GL_PIXEL_PACK_BUFFER), GLenum(GL_PIXEL_UNPACK_BUFFER)}) {
        SCOPED_TRACE(target);
        NamedBuffer buffer(MakeBuffer());
        interposer->ResetCounts();
        interposer->Record("glBindBufferARB");
        EXPECT_TRUE(holder.BindBuffer(target, &buffer));
        EXPECT_TRUE(holder.BindBuffer(target, &buffer));
        EXPECT_EQ(holder.GetCurrentBuffer(target), &buffer);
        EXPECT_TRUE(holder.BindBuffer(target, static_cast<GLBuffer*>(nullptr)));
        const auto calls = interposer->Recorded("glBindBufferARB");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0][1].u, buffer.GetID());
        EXPECT_EQ(calls[1][1].u, 0u);
        EXPECT_EQ(holder.GetCurrentBuffer(target), nullptr);
        interposer.reset(); // one interposer at a time
        interposer = std::make_unique<GLInterposer>();
    }
}

TEST_F(HolderShadowTest, BufferBindReachesGLAndUnknownTargetsAreRefused) {
    NamedBuffer buffer(MakeBuffer());
    IGLContext& iface = holder;
    EXPECT_TRUE(iface.BindBuffer(GL_ARRAY_BUFFER, &buffer));
    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer.GetID()));
    interposer->ResetCounts();
    EXPECT_FALSE(holder.BindBuffer(GL_TEXTURE_2D, &buffer));
    EXPECT_EQ(holder.GetCurrentBuffer(GL_TEXTURE_2D), nullptr);
    EXPECT_EQ(interposer->Calls("glBindBufferARB"), 0u);
}

// Without pixel buffer objects the pixel targets are refused and nothing changes.
TEST_F(HolderFixture, PixelTargetsNeedPixelBufferObjects) {
    interposer->HideExtension("GL_ARB_pixel_buffer_object");
    InitHolder();
    NamedBuffer buffer(MakeBuffer());
    interposer->ResetCounts();
    EXPECT_FALSE(holder.BindBuffer(GL_PIXEL_PACK_BUFFER, &buffer));
    EXPECT_FALSE(holder.BindBuffer(GL_PIXEL_UNPACK_BUFFER, &buffer));
    EXPECT_EQ(holder.GetCurrentBuffer(GL_PIXEL_PACK_BUFFER), nullptr);
    EXPECT_EQ(interposer->Calls("glBindBufferARB"), 0u);
    EXPECT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, &buffer));
}

// With logging on, a binding changed behind the holder's back is reported, GL's name
// first; an unknown target is named.
TEST_F(HolderShadowTest, BufferReadReportsMismatchWhileLogging) {
    NamedBuffer ours(MakeBuffer());
    const GLuint theirs = MakeBuffer();
    ASSERT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, &ours));
    gl.BindBufferARB(GL_ARRAY_BUFFER, theirs);
    LogCapture log;
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER), &ours);
    EXPECT_EQ(holder.GetCurrentBuffer(7), nullptr);
    const std::vector<std::string> expected = {"ERROR! Buffer mismatch binded buffer " +
                                                   std::to_string(theirs) + ", our buffer " +
                                                   std::to_string(ours.GetID()),
                                               "Wrong Buffer target 7"};
    EXPECT_EQ(log.Texts(LOG_ERROR), expected);
}

// ---- Framebuffers

TEST_F(HolderShadowTest, FramebufferBindSetsBothShadowsWithOneCall) {
    ASSERT_TRUE(holder.bEXT_framebuffer_blit);
    NamedFramebuffer fbo(MakeFramebuffer());
    NamedFramebuffer reader(MakeFramebuffer());
    interposer->ResetCounts();
    EXPECT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 1u);
    EXPECT_TRUE(holder.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, &fbo));
    EXPECT_TRUE(holder.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, &fbo));
    EXPECT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 1u);
    EXPECT_EQ(holder.GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT), &fbo);
    EXPECT_EQ(holder.GetFramebuffer(GL_READ_FRAMEBUFFER_EXT), &fbo);

    // A separate read binding leaves the draw binding alone.
    EXPECT_TRUE(holder.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, &reader));
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 2u);
    EXPECT_EQ(holder.GetFramebuffer(GL_FRAMEBUFFER_EXT), &fbo);
    EXPECT_EQ(holder.GetFramebuffer(GL_READ_FRAMEBUFFER_EXT), &reader);
    EXPECT_EQ(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(fbo.GetID()));
    EXPECT_EQ(GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(reader.GetID()));

    EXPECT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, nullptr));
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 3u);
    EXPECT_EQ(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT), 0);
}

TEST_F(HolderFixture, FramebufferWithoutBlitHasOneShadow) {
    interposer->HideExtension("GL_EXT_framebuffer_blit");
    InitHolder();
    NamedFramebuffer fbo(MakeFramebuffer());
    interposer->ResetCounts();
    EXPECT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    EXPECT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 1u);
    EXPECT_EQ(holder.GetFramebuffer(GL_READ_FRAMEBUFFER_EXT), &fbo);
    EXPECT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(fbo.GetID()));
    EXPECT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, nullptr));
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 2u);
    EXPECT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
}

TEST_F(HolderShadowTest, FramebufferChecksReportMismatchAndWrongTarget) {
    NamedFramebuffer fbo(MakeFramebuffer());
    const GLuint theirs = MakeFramebuffer();
    ASSERT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, theirs);
    LogCapture log;
    EXPECT_TRUE(holder.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, &fbo)); // skipped: shadow agrees
    EXPECT_EQ(holder.GetFramebuffer(0x1234), &fbo);                     // any other target: the read shadow
    const std::string pair = std::to_string(theirs) + ", our buffer " + std::to_string(fbo.GetID());
    const std::vector<std::string> expected = {"ERROR! DRAW FBO mismatch binded buffer " + pair,
                                               "Wrong FBO target 4660"};
    EXPECT_EQ(log.Texts(LOG_ERROR), expected);
}

// ---- Program

TEST_F(HolderShadowTest, ProgramUseIsSkippedWhenRepeated) {
    NamedShader shader(MakeProgram());
    ASSERT_NE(shader.GetID(), 0u);
    interposer->ResetCounts();
    interposer->Record("glUseProgramObjectARB");
    IGLContext& iface = holder;
    EXPECT_TRUE(iface.BindShader(&shader));
    EXPECT_TRUE(holder.BindShader(&shader));
    EXPECT_EQ(holder.GetCurrentShader(), &shader);
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(shader.GetID()));
    EXPECT_TRUE(holder.BindShader(static_cast<GLShader*>(nullptr)));
    EXPECT_TRUE(holder.BindShader(static_cast<GLShader*>(nullptr)));
    const auto calls = interposer->Recorded("glUseProgramObjectARB");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][0].u, 0u);
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), 0);
}

// ---- Texture units

// Guards against a repeated texture bind reaching GL, a bind that leaves another unit active,
// and a null bind that keeps the texture on the unit.
TEST_F(HolderShadowTest, TextureBindIsSkippedWhenRepeatedAndNullFreesTheUnit) {
    ASSERT_EQ(holder.GetNumTextureStages(), 16);
    const GLuint tex = MakeTexture();
    interposer->ResetCounts();
    EXPECT_TRUE(holder.BindTexture(tex, 3));
    EXPECT_TRUE(holder.BindTexture(tex, 3));
    EXPECT_EQ(interposer->Calls("glBindTexture"), 1u);
    EXPECT_EQ(holder.GetActiveTextureStage(), 3);
    EXPECT_EQ(holder.GetActiveTextureId(3), tex);
    EXPECT_EQ(GLInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(tex));

    // The active unit is not made active again.
    EXPECT_TRUE(holder.BindTexture(0, -1));
    EXPECT_EQ(interposer->Calls("glBindTexture"), 2u);
    EXPECT_EQ(interposer->Calls("glActiveTextureARB"), 1u);
    EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(holder.GetActiveTextureId(-1), 0u);
}

// The least recently used unit is offered once every unit holds a texture.
TEST_F(HolderFixture, UnusedStageIsTheFreeOrLeastRecentlyUsedUnit) {
    interposer->SetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, {4});
    InitHolder();
    ASSERT_EQ(holder.GetNumTextureStages(), 4);
    EXPECT_EQ(holder.GetUnusedTextureStage(), 0);
    for (int stage : {2, 0, 3, 1})
        ASSERT_TRUE(holder.BindTexture(MakeTexture(), stage));
    EXPECT_EQ(holder.GetUnusedTextureStage(), 2);
    ASSERT_TRUE(holder.BindTexture(0, 1));
    EXPECT_EQ(holder.GetUnusedTextureStage(), 1);
    ASSERT_TRUE(holder.BindTexture(MakeTexture(), 1));
    ASSERT_TRUE(holder.BindTexture(MakeTexture(), 2)); // unit 2 becomes the newest
    EXPECT_EQ(holder.GetUnusedTextureStage(), 0);
}

// The six refusals of stages outside the managed units: two binds, three unit changes and
// one read, through the three operations that take a stage.
void RefuseOutOfRangeStages(GLContextHolder& holder, GLuint tex) {
    EXPECT_TRUE(holder.BindTexture(tex, 16));
    EXPECT_TRUE(holder.BindTexture(tex, INT_MAX));
    EXPECT_FALSE(holder.SetActiveTextureStage(16));
    EXPECT_FALSE(holder.SetActiveTextureStage(-1));
    EXPECT_FALSE(holder.SetActiveTextureStage(INT_MIN));
    EXPECT_EQ(holder.GetActiveTextureId(1000), 0u);
}

// Guards against a stage outside the managed units reaching GL or going unlogged.
TEST_F(HolderShadowTest, OutOfRangeStagesBindNothing) {
    const GLuint tex = MakeTexture();
    LogCapture log;
    interposer->ResetCounts();
    RefuseOutOfRangeStages(holder, tex);
    EXPECT_EQ(interposer->Calls("glBindTexture") + interposer->Calls("glActiveTextureARB"), 0u);
    EXPECT_EQ(log.Texts(LOG_ERROR).size(), 6u);
    EXPECT_EQ(log.Texts(LOG_ERROR)[0], "nStage == 16 nMaxTextureStageCount = 16");
    EXPECT_EQ(log.Texts(LOG_INFO)[0], "nStage < nMaxTextureStageCount");
}

// Guards against out-of-range records that carry the line of a shared helper: each names the
// line of the operation that was called, three operations give three lines, and both records
// of one refusal share a line.
TEST_F(HolderShadowTest, OutOfRangeRecordsNameTheLineOfTheCalledOperation) {
    const GLuint tex = MakeTexture();
    LogCapture log;
    RefuseOutOfRangeStages(holder, tex);
    const std::vector<std::string> errors = log.Sources(LOG_ERROR);
    const std::vector<std::string> infos = log.Sources(LOG_INFO);
    ASSERT_EQ(errors.size(), 6u);
    ASSERT_EQ(infos.size(), errors.size());
    EXPECT_EQ(infos, errors);
    EXPECT_NE(errors[0], errors[2]) << "BindTexture against SetActiveTextureStage";
    EXPECT_NE(errors[2], errors[5]) << "SetActiveTextureStage against GetActiveTextureId";
    EXPECT_NE(errors[0], errors[5]) << "BindTexture against GetActiveTextureId";
    EXPECT_NE(errors[0].find("GLContextHolderBindings"), std::string::npos) << errors[0];
}

// Guards against a negative stage other than -1 being refused or indexing the table: any
// negative stage means the active unit.
TEST_F(HolderShadowTest, AnyNegativeStageBindsOnTheActiveUnit) {
    const GLuint tex = MakeTexture();
    EXPECT_TRUE(holder.BindTexture(tex, INT_MIN));
    EXPECT_EQ(holder.GetActiveTextureId(holder.GetActiveTextureStage()), tex);
}

// A context without texture units: the "active unit" is outside the table, and
// nothing may be read or bound through it.
TEST_F(HolderFixture, NoTextureUnitsNeverIndexTheTable) {
    for (GLenum pname : std::initializer_list<GLenum>{GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, GL_MAX_TEXTURE_UNITS,
                                                      GL_MAX_TEXTURE_IMAGE_UNITS})
        interposer->SetInteger(pname, {0});
    InitHolder();
    ASSERT_EQ(holder.GetNumTextureStages(), 0);
    interposer->ResetCounts();
    EXPECT_TRUE(holder.BindTexture(MakeTexture(), -1));
    EXPECT_EQ(holder.GetActiveTextureId(-1), 0u);
    EXPECT_EQ(holder.GetUnusedTextureStage(), 0);
    EXPECT_EQ(interposer->Calls("glBindTexture"), 0u);
}

// Guards against a texture bound on a second unit going unreported while logging, or being
// refused.
TEST_F(HolderShadowTest, TextureBoundOnTwoUnitsIsReportedWhileLogging) {
    const GLuint tex = MakeTexture();
    ASSERT_TRUE(holder.BindTexture(tex, 0));
    LogCapture log;
    EXPECT_TRUE(holder.BindTexture(tex, 1));
    EXPECT_EQ(log.Texts(LOG_WARNING),
              std::vector<std::string>{"Texture already binded " + std::to_string(tex)});
    EXPECT_EQ(holder.GetActiveTextureId(1), tex);
}

// ---- Parameter cache and blend setters

TEST_F(HolderShadowTest, BlendColorIsClampedAndAnsweredFromTheCache) {
    interposer->Record("glBlendColorEXT");
    ASSERT_TRUE(holder.BlendColor(-0.5f, 0.5f, 2.f, 1.f));
    const auto calls = interposer->Recorded("glBlendColorEXT");
    ASSERT_EQ(calls.size(), 1u);
    const double sent[4] = {calls[0][0].f, calls[0][1].f, calls[0][2].f, calls[0][3].f};
    EXPECT_EQ(sent[0], 0.0);
    EXPECT_EQ(sent[1], 0.5);
    EXPECT_EQ(sent[2], 1.0);
    EXPECT_EQ(sent[3], 1.0);

    interposer->ResetCounts();
    float cached[4] = {};
    ASSERT_TRUE(holder.GetFloatv(GL_BLEND_COLOR, cached, 4));
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    const float expected[4] = {0.f, 0.5f, 1.f, 1.f};
    float actual[4] = {};
    gl.GetFloatv(GL_BLEND_COLOR, actual);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cached[k], expected[k]);
        EXPECT_EQ(actual[k], expected[k]);
    }
    // The setter calls GL every time, also for the same values.
    ASSERT_TRUE(holder.BlendColor(0.f, 0.5f, 1.f, 1.f));
    EXPECT_EQ(interposer->Calls("glBlendColorEXT"), 1u);
}

// Guards against a cached parameter that asks GL on every read, or answers other than GL.
TEST_F(HolderShadowTest, CachedParameterIsReadFromGLOnce) {
    int first = -1, second = -1;
    ASSERT_TRUE(holder.GetIntegerv(GL_MAX_SAMPLES_EXT, &first, 1));
    EXPECT_EQ(interposer->Calls("glGetIntegerv"), 1u);
    ASSERT_TRUE(holder.GetIntegerv(GL_MAX_SAMPLES_EXT, &second, 1));
    EXPECT_EQ(interposer->Calls("glGetIntegerv"), 1u);
    EXPECT_EQ(first, GLInteger(GL_MAX_SAMPLES_EXT));
    EXPECT_EQ(second, first);
}

// Guards against a cache table that gives a cached parameter the wrong number of values or
// takes in one it does not cache.
TEST_F(HolderShadowTest, ParameterSizesNameExactlyTheCachedParameters) {
    EXPECT_EQ(GLContextHolder::GetParamSize(GL_MAX_SAMPLES_EXT), 1u);
    EXPECT_EQ(GLContextHolder::GetParamSize(GL_BLEND_COLOR), 4u);
    EXPECT_EQ(GLContextHolder::GetParamSize(GL_MAX_TEXTURE_SIZE), 0u);
}

// Guards against a parameter outside the cache being answered from a stale copy, and against
// a read into no array.
TEST_F(HolderShadowTest, UncachedParameterGoesToGLEveryTimeAndNullIsRefused) {
    int size = 0;
    ASSERT_TRUE(holder.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size, 1));
    ASSERT_TRUE(holder.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size, 1));
    EXPECT_EQ(interposer->Calls("glGetIntegerv"), 2u);
    EXPECT_EQ(size, GLInteger(GL_MAX_TEXTURE_SIZE));
    EXPECT_FALSE(holder.GetIntegerv(GL_MAX_TEXTURE_SIZE, nullptr, 1));
}

// Guards the caller's array: GL writes every value of a parameter (16 for a matrix, a
// whole list of formats), the holder at most count. Cached and uncached parameters,
// integers and floats; count 0 is refused.
TEST_F(HolderShadowTest, ReadsNeverWriteMoreThanCount) {
    const struct {
        GLenum pname;
        unsigned int count;
    } cases[] = {
        {GL_MODELVIEW_MATRIX, 1}, {GL_MODELVIEW_MATRIX, 4},           {GL_VIEWPORT, 2},
        {GL_BLEND_COLOR, 1},      {GL_COMPRESSED_TEXTURE_FORMATS, 1},
    };
    const int kSentinel = 0x5A5A5A5A;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pname << std::dec << " count " << c.count);
        std::vector<int> ints(64, kSentinel);
        std::vector<float> floats(64, -7.f);
        const bool hasValues =
            c.pname != GL_COMPRESSED_TEXTURE_FORMATS || GLInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS) > 0;
        ASSERT_TRUE(holder.GetIntegerv(c.pname, ints.data(), c.count));
        ASSERT_TRUE(holder.GetFloatv(c.pname, floats.data(), c.count));
        for (size_t k = c.count; k < ints.size(); ++k) {
            ASSERT_EQ(ints[k], kSentinel) << "integer " << k;
            ASSERT_EQ(floats[k], -7.f) << "float " << k;
        }
        if (hasValues) {
            EXPECT_NE(floats[0], -7.f) << "the first value is GL's";
        }
    }
    int value = kSentinel;
    EXPECT_FALSE(holder.GetIntegerv(GL_VIEWPORT, &value, 0));
    EXPECT_EQ(value, kSentinel);
}

// Guards against equation and factor setters that leave the integer cache stale, so that a
// read would ask GL or answer the old values.
TEST_F(HolderShadowTest, EquationAndFactorSettersFillTheIntegerCache) {
    ASSERT_TRUE(holder.BlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX));
    ASSERT_TRUE(holder.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO));
    interposer->ResetCounts();
    const std::pair<GLenum, GLint> expected[] = {{GL_BLEND_EQUATION_RGB, GL_FUNC_SUBTRACT},
                                                 {GL_BLEND_EQUATION_ALPHA, GL_MAX},
                                                 {GL_BLEND_SRC_RGB, GL_SRC_ALPHA},
                                                 {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA},
                                                 {GL_BLEND_SRC_ALPHA, GL_ONE},
                                                 {GL_BLEND_DST_ALPHA, GL_ZERO}};
    for (const auto& [pname, value] : expected) {
        int cached = -1;
        ASSERT_TRUE(holder.GetIntegerv(pname, &cached, 1));
        EXPECT_EQ(cached, value) << pname;
    }
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    for (const auto& [pname, value] : expected)
        EXPECT_EQ(GLInteger(pname), value) << pname;
}

// With logging on, GL state changed behind the holder's back is reported once per
// value, GL's value first, and the cached value is still what the caller gets.
TEST_F(HolderShadowTest, StateChangedBehindTheBackIsReportedWhileLogging) {
    ASSERT_TRUE(holder.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD));
    ASSERT_TRUE(holder.BlendColor(0.25f, 0.25f, 0.25f, 0.25f));
    gl.BlendEquationSeparateEXT(GL_FUNC_SUBTRACT, GL_FUNC_ADD);
    gl.BlendColorEXT(0.25f, 0.75f, 0.25f, 0.25f);
    LogCapture log;
    int equation = -1;
    ASSERT_TRUE(holder.GetIntegerv(GL_BLEND_EQUATION_RGB, &equation, 1));
    EXPECT_EQ(equation, GL_FUNC_ADD);
    float color[4] = {};
    ASSERT_TRUE(holder.GetFloatv(GL_BLEND_COLOR, color, 4));
    EXPECT_EQ(color[1], 0.25f);
    const std::vector<std::string> expected = {
        "ERROR: (" + std::to_string(GL_FUNC_SUBTRACT) + ") == (" + std::to_string(GL_FUNC_ADD) +
            ") // This is really bad news. It means that GL state was changed and we didn't "
            "catch this moment.",
        "ERROR: This is really bad news. It means that GL state was changed and we didn't catch "
        "this moment."};
    EXPECT_EQ(log.Texts(LOG_WARNING), expected);
    // Agreeing state writes nothing more.
    ASSERT_TRUE(holder.GetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation, 1));
    EXPECT_EQ(log.Texts(LOG_WARNING).size(), 2u);
}

// A GL error during a setter makes it fail, but only while logging is on.
TEST_F(HolderShadowTest, SetterReportsGLErrorsOnlyWhileLogging) {
    interposer->FailNext("glBlendFuncSeparateEXT", 1, GL_INVALID_ENUM);
    EXPECT_TRUE(holder.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE));
    DrainErrors();
    LogCapture log;
    interposer->InjectError(GL_INVALID_VALUE); // stale: drained before the call
    interposer->FailNext("glBlendFuncSeparateEXT", 1, GL_INVALID_ENUM);
    EXPECT_FALSE(holder.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE));
    EXPECT_TRUE(holder.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE));
}

// ---- Queries

TEST_F(HolderShadowTest, SecondQueryOnABusyTargetIsRefused) {
    GLuint names[3] = {};
    gl.GenQueriesARB(3, names);
    NamedQuery first(names[0]), second(names[1]), occlusion(names[2]), unnamed(0);
    EXPECT_TRUE(holder.BeginQuery(GL_TIME_ELAPSED_EXT, &first));
    EXPECT_FALSE(holder.BeginQuery(GL_TIME_ELAPSED_EXT, &second));
    EXPECT_EQ(holder.GetActiveQuery(GL_TIME_ELAPSED_EXT), &first);
    // The other target is independent.
    EXPECT_TRUE(holder.BeginQuery(GL_SAMPLES_PASSED, &occlusion));
    EXPECT_TRUE(holder.EndQuery(GL_SAMPLES_PASSED));
    EXPECT_TRUE(holder.EndQuery(GL_TIME_ELAPSED_EXT));
    EXPECT_FALSE(holder.EndQuery(GL_TIME_ELAPSED_EXT));
    EXPECT_TRUE(holder.BeginQuery(GL_TIME_ELAPSED_EXT, &second));
    EXPECT_TRUE(holder.EndQuery(GL_TIME_ELAPSED_EXT));

    EXPECT_FALSE(holder.BeginQuery(GL_TIME_ELAPSED_EXT, nullptr));
    EXPECT_FALSE(holder.BeginQuery(GL_TIME_ELAPSED_EXT, &unnamed));
    EXPECT_FALSE(holder.BeginQuery(GL_ANY_SAMPLES_PASSED, &first));
    EXPECT_FALSE(holder.EndQuery(GL_ANY_SAMPLES_PASSED));
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without the timer-query extension a time query is refused before GL is asked.
TEST_F(HolderFixture, TimeQueryNeedsTheTimerExtension) {
    interposer->HideExtension("GL_EXT_timer_query");
    InitHolder();
    GLuint name = 0;
    gl.GenQueriesARB(1, &name);
    NamedQuery query(name);
    interposer->ResetCounts();
    EXPECT_FALSE(holder.BeginQuery(GL_TIME_ELAPSED_EXT, &query));
    EXPECT_FALSE(holder.EndQuery(GL_TIME_ELAPSED_EXT));
    EXPECT_EQ(interposer->Calls("glBeginQueryARB") + interposer->Calls("glEndQueryARB"), 0u);
}

// ---- Deleting objects

// Guards against a deleted object left in the shadow: GL drops a deleted object from
// every binding, and so must the holder, or a wrapper that takes a new GL name (or a
// GL name that is reused) would skip its next bind. Every delete goes through the
// holder, which also unbinds a program in use and ends a running query first.
TEST_F(HolderShadowTest, DeletedObjectsLeaveNoShadowEntry) {
    NamedBuffer buffer(MakeBuffer());
    NamedFramebuffer fbo(MakeFramebuffer());
    NamedShader shader(MakeProgram());
    const GLuint tex = MakeTexture();
    ASSERT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, &buffer));
    ASSERT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    ASSERT_TRUE(holder.BindShader(&shader));
    ASSERT_TRUE(holder.BindTexture(tex, 2));
    ASSERT_TRUE(holder.BindTexture(tex, 5));
    const GLuint program = shader.GetID();

    holder.DeleteBuffer(&buffer);
    holder.DeleteFramebuffer(&fbo);
    holder.DeleteProgram(&shader);
    holder.DeleteTexture(tex);
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER), nullptr);
    EXPECT_EQ(holder.GetFramebuffer(GL_READ_FRAMEBUFFER_EXT), nullptr);
    EXPECT_EQ(holder.GetCurrentShader(), nullptr);
    EXPECT_EQ(holder.GetActiveTextureId(2), 0u);
    EXPECT_EQ(holder.GetActiveTextureId(5), 0u);
    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_FALSE(gl.IsTexture(tex));
    EXPECT_FALSE(glIsProgram(program));

    buffer.Rename(MakeBuffer());
    fbo.Rename(MakeFramebuffer());
    shader.Rename(MakeProgram());
    const GLuint again = MakeTexture();
    interposer->ResetCounts();
    ASSERT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, &buffer));
    ASSERT_TRUE(holder.BindFramebuffer(GL_FRAMEBUFFER_EXT, &fbo));
    ASSERT_TRUE(holder.BindShader(&shader));
    ASSERT_TRUE(holder.BindTexture(again, 2));
    EXPECT_EQ(interposer->Calls("glBindBufferARB"), 1u);
    EXPECT_EQ(interposer->Calls("glBindFramebufferEXT"), 1u);
    EXPECT_EQ(interposer->Calls("glUseProgramObjectARB"), 1u);
    EXPECT_EQ(interposer->Calls("glBindTexture"), 1u);

    GLuint name = 0;
    gl.GenQueriesARB(1, &name);
    NamedQuery query(name);
    ASSERT_TRUE(holder.BeginQuery(GL_SAMPLES_PASSED, &query));
    interposer->ResetCounts();
    holder.DeleteQuery(&query);
    EXPECT_EQ(interposer->Calls("glEndQueryARB"), 1u);
    EXPECT_EQ(holder.GetActiveQuery(GL_SAMPLES_PASSED), nullptr);
    EXPECT_FALSE(gl.IsQueryARB(name));
    EXPECT_EQ(DrainErrors(), 0);
}

} // namespace
