// SaveStates and RestoreStates around a host's GL state, read back from GL itself.
#include <array>

#include "ContextTestSupport.h"
#include "HostState.h"

using namespace context_test;

namespace {

class HostStateTest : public HolderFixture {
protected:
    void SetUpHostState(bool separateFramebuffers) {
        drawFbo = ::SetUpHostState(separateFramebuffers);
        ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    GLuint drawFbo = 0;
};

// Guards against host state reaching the library's work inside the bracket (a binding,
// matrix, pixel-store or write state that the library would draw, upload or read through),
// against any of it not given back afterwards, and against a shadow that disagrees with GL.
TEST_F(HostStateTest, SaveShowsACleanSlateAndRestoreBringsTheHostBack) {
    InitHolder(true);
    ASSERT_TRUE(holder.bEXT_framebuffer_blit);
    SetUpHostState(true);
    const HostState hostState = HostState::Read();

    ASSERT_TRUE(holder.SaveStates());
    const HostState clean = HostState::Read();
    EXPECT_EQ(clean.drawFramebuffer, 0);
    EXPECT_EQ(clean.readFramebuffer, 0);
    EXPECT_EQ(clean.program, 0);
    EXPECT_EQ(clean.arrayBuffer, 0);
    EXPECT_EQ(clean.elementBuffer, 0);
    EXPECT_EQ(clean.packBuffer, 0);
    EXPECT_EQ(clean.unpackBuffer, 0);
    EXPECT_EQ(clean.activeTexture, GL_TEXTURE0);
    EXPECT_EQ(clean.matrixMode, GL_PROJECTION);
    EXPECT_FALSE(clean.depthTest);
    // The host's render buffer, row lengths, alignments, scissor test and write masks
    // would bend the library's uploads, read-backs, clears and blits.
    EXPECT_EQ(clean.renderbuffer, 0);
    EXPECT_EQ(clean.pixelStore, (std::array<GLint, 4>{0, 4, 0, 4}));
    EXPECT_FALSE(clean.scissorTest);
    EXPECT_TRUE(clean.depthMask);
    EXPECT_EQ(clean.colorMask, (std::array<GLboolean, 4>{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}));
    EXPECT_EQ(clean.modelview, kIdentity);
    EXPECT_EQ(clean.projection, kIdentity);
    const GLint coords = GLInteger(GL_MAX_TEXTURE_COORDS);
    for (int i = 0; i < GLContextHolder::kMaxTextureStages; ++i) {
        SCOPED_TRACE(i);
        const size_t at = static_cast<size_t>(i);
        EXPECT_EQ(clean.textures[at], 0);
        if (i < coords) {
            EXPECT_EQ(clean.textureMatrices[at], kIdentity);
        }
        // The holder's shadow agrees with GL, and knows what to give back.
        EXPECT_EQ(holder.GetTextureStage(i).nTextureId, 0u);
        EXPECT_EQ(holder.GetSavedTextureStage(i).nTextureId, static_cast<GLuint>(hostState.textures[at]));
    }
    EXPECT_EQ(holder.GetActiveTextureStage(), 0);

    ASSERT_TRUE(holder.RestoreStates());
    EXPECT_EQ("", HostState::Read().Differences(hostState));
    EXPECT_EQ(holder.GetCurrentShader(), nullptr);
    EXPECT_EQ(holder.GetFramebuffer(GL_FRAMEBUFFER_EXT), nullptr);
}

// Guards against a context without separate read and draw bindings losing the host's one
// framebuffer binding across the bracket.
TEST_F(HostStateTest, WithoutBlitTheSingleFramebufferIsSavedAndRestored) {
    interposer->HideExtension("GL_EXT_framebuffer_blit");
    InitHolder(true);
    SetUpHostState(false);
    ASSERT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(drawFbo));
    ASSERT_TRUE(holder.SaveStates());
    EXPECT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(holder.GetSavedState().nFramebuffer, static_cast<int32_t>(drawFbo));
    ASSERT_TRUE(holder.RestoreStates());
    EXPECT_EQ(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(drawFbo));
    EXPECT_EQ(GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(drawFbo));
}

// Guards against a second bracket that saves the cleared state instead of the host's: pairs
// may follow one another, and each gives the host back.
TEST_F(HostStateTest, BracketsMayFollowEachOther) {
    InitHolder(true);
    SetUpHostState(true);
    const HostState hostState = HostState::Read();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(holder.SaveStates());
        ASSERT_TRUE(holder.RestoreStates());
    }
    EXPECT_EQ("", HostState::Read().Differences(hostState));
}

// Unpaired brackets would pop the host's own stacks or overwrite its saved state
// with the cleared one; they are refused without touching GL.
TEST_F(HostStateTest, UnpairedBracketsLeaveTheHostStateAlone) {
    InitHolder(true);
    SetUpHostState(true);
    const HostState hostState = HostState::Read();
    ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    LogCapture log;
    interposer->ResetCounts();
    EXPECT_FALSE(holder.RestoreStates());
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    EXPECT_EQ("", HostState::Read().Differences(hostState));

    ASSERT_TRUE(holder.SaveStates());
    interposer->ResetCounts();
    EXPECT_FALSE(holder.SaveStates());
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    ASSERT_TRUE(holder.RestoreStates());
    EXPECT_EQ("", HostState::Read().Differences(hostState));
    EXPECT_EQ(log.Texts(LOG_ERROR).size(), 2u);
}

// Guards the buffer shadow across borrowings: SaveStates binds 0 and RestoreStates
// binds the host's buffers, so a buffer the library bound in one borrowing is not bound
// in the next. Its next Bind must reach GL, or SubData would upload into nothing and
// GetSubData read zeros while both answer true.
TEST_F(HostStateTest, BufferBoundInOneBorrowingIsBoundAgainInTheNext) {
    InitHolder(true);
    SetUpHostState(true);
    const HostState hostState = HostState::Read();
    GLBuffer buffer;
    ASSERT_TRUE(holder.SaveStates());
    ASSERT_TRUE(buffer.Init(&holder, GL_STATIC_DRAW, 16, nullptr));
    ASSERT_TRUE(buffer.Bind(GL_ARRAY_BUFFER));
    ASSERT_TRUE(holder.RestoreStates());
    EXPECT_EQ("", HostState::Read().Differences(hostState));

    ASSERT_TRUE(holder.SaveStates());
    for (GLenum target : std::initializer_list<GLenum>{GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER,
                                                          GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        EXPECT_EQ(holder.GetCurrentBuffer(target), nullptr) << "the slate is clean in the shadow too";
    ASSERT_TRUE(buffer.Bind(GL_ARRAY_BUFFER));
    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer.GetID()));
    const unsigned char data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char back[16] = {};
    ASSERT_TRUE(buffer.SubData(0, 16, data));
    ASSERT_TRUE(buffer.GetSubData(0, 16, back));
    EXPECT_EQ(std::vector<unsigned char>(back, back + 16), std::vector<unsigned char>(data, data + 16));
    buffer.Free();
    ASSERT_TRUE(holder.RestoreStates());
    EXPECT_EQ("", HostState::Read().Differences(hostState));
}

// Guards against a GL error inside the brackets reported as success while logging is on.
TEST_F(HostStateTest, GLErrorsAreReportedWhileLogging) {
    InitHolder(true);
    LogCapture log;
    interposer->FailNext("glUseProgramObjectARB", 1, GL_INVALID_OPERATION);
    EXPECT_FALSE(holder.SaveStates());
    EXPECT_TRUE(holder.RestoreStates());
}

} // namespace
