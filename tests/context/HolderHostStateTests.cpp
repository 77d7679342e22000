// SaveStates and RestoreStates around a host's GL state, read back from GL itself.
#include <array>

#include "ContextTestSupport.h"

using namespace context_test;

namespace {

using Matrix = std::array<GLfloat, 16>;

const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix ReadMatrix(GLenum pname) {
    Matrix m{};
    gl.GetFloatv(pname, m.data());
    return m;
}

GLuint Gen(void (*gen)(GLsizei, GLuint*)) {
    GLuint name = 0;
    gen(1, &name);
    return name;
}

// The host's state as GL reports it.
struct HostState {
    GLint drawFramebuffer, readFramebuffer, program;
    GLint arrayBuffer, elementBuffer, packBuffer, unpackBuffer;
    GLint activeTexture, matrixMode;
    GLboolean depthTest;
    GLint renderbuffer;
    // Client pixel-store state and the write state the attribute stack holds.
    std::array<GLint, 4> pixelStore; // unpack row length and alignment, pack row length and alignment
    GLboolean scissorTest, depthMask;
    std::array<GLboolean, 4> colorMask;
    Matrix modelview, projection;
    std::array<GLint, GLContextHolder::kMaxTextureStages> textures;
    std::array<Matrix, GLContextHolder::kMaxTextureStages> textureMatrices;

    static HostState Read() {
        HostState s;
        s.drawFramebuffer = GLInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT);
        s.readFramebuffer = GLInteger(GL_READ_FRAMEBUFFER_BINDING_EXT);
        s.program = GLInteger(GL_CURRENT_PROGRAM);
        s.arrayBuffer = GLInteger(GL_ARRAY_BUFFER_BINDING);
        s.elementBuffer = GLInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING);
        s.packBuffer = GLInteger(GL_PIXEL_PACK_BUFFER_BINDING);
        s.unpackBuffer = GLInteger(GL_PIXEL_UNPACK_BUFFER_BINDING);
        s.activeTexture = GLInteger(GL_ACTIVE_TEXTURE);
        s.matrixMode = GLInteger(GL_MATRIX_MODE);
        s.depthTest = gl.IsEnabled(GL_DEPTH_TEST);
        s.renderbuffer = GLInteger(GL_RENDERBUFFER_BINDING_EXT);
        s.pixelStore = {GLInteger(GL_UNPACK_ROW_LENGTH), GLInteger(GL_UNPACK_ALIGNMENT),
                        GLInteger(GL_PACK_ROW_LENGTH), GLInteger(GL_PACK_ALIGNMENT)};
        s.scissorTest = gl.IsEnabled(GL_SCISSOR_TEST);
        gl.GetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        gl.GetBooleanv(GL_COLOR_WRITEMASK, s.colorMask.data());
        s.modelview = ReadMatrix(GL_MODELVIEW_MATRIX);
        s.projection = ReadMatrix(GL_PROJECTION_MATRIX);
        // Units beyond the texture coordinates have no texture matrix to read.
        const GLint coords = GLInteger(GL_MAX_TEXTURE_COORDS);
        for (int i = 0; i < GLContextHolder::kMaxTextureStages; ++i) {
            gl.ActiveTextureARB(GL_TEXTURE0 + i);
            s.textures[i] = GLInteger(GL_TEXTURE_BINDING_2D);
            s.textureMatrices[i] = i < coords ? ReadMatrix(GL_TEXTURE_MATRIX) : Matrix{};
        }
        gl.ActiveTextureARB(static_cast<GLenum>(s.activeTexture));
        return s;
    }
};

class HostStateTest : public HolderFixture {
protected:
    // A host in the middle of its own work: framebuffers, a program, all four buffer
    // targets, textures with texture matrices on several units, its own modelview and
    // projection, depth testing and unit 2 active, projection as the matrix mode.
    void SetUpHostState(bool separateFramebuffers) {
        drawFbo = Gen(gl.GenFramebuffersEXT);
        readFbo = Gen(gl.GenFramebuffersEXT);
        if (separateFramebuffers) {
            gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, drawFbo);
            gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, readFbo);
        } else {
            gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo);
        }
        program = MakeProgram();
        gl.UseProgramObjectARB(program);
        for (GLenum target :
             {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
            gl.BindBufferARB(target, Gen(gl.GenBuffersARB));
        gl.MatrixMode(GL_TEXTURE);
        for (int unit : {0, 1, 3, 7, 11}) {
            gl.ActiveTextureARB(GL_TEXTURE0 + unit);
            gl.BindTexture(GL_TEXTURE_2D, Gen(gl.GenTextures));
            gl.Translatef(float(unit + 1), 2.f, 3.f);
        }
        gl.MatrixMode(GL_MODELVIEW);
        gl.Translatef(5.f, 6.f, 7.f);
        gl.MatrixMode(GL_PROJECTION);
        gl.Scalef(2.f, 2.f, 2.f);
        gl.Enable(GL_DEPTH_TEST);
        gl.ActiveTextureARB(GL_TEXTURE2);
        gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, Gen(gl.GenRenderbuffersEXT));
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 33);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 17);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(0, 0, 1, 1);
        gl.ColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
        gl.DepthMask(GL_FALSE);
        ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    GLuint drawFbo = 0, readFbo = 0, program = 0;
};

void ExpectSameState(const HostState& a, const HostState& b) {
    EXPECT_EQ(a.drawFramebuffer, b.drawFramebuffer);
    EXPECT_EQ(a.readFramebuffer, b.readFramebuffer);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.arrayBuffer, b.arrayBuffer);
    EXPECT_EQ(a.elementBuffer, b.elementBuffer);
    EXPECT_EQ(a.packBuffer, b.packBuffer);
    EXPECT_EQ(a.unpackBuffer, b.unpackBuffer);
    EXPECT_EQ(a.activeTexture, b.activeTexture);
    EXPECT_EQ(a.matrixMode, b.matrixMode);
    EXPECT_EQ(a.depthTest, b.depthTest);
    EXPECT_EQ(a.renderbuffer, b.renderbuffer);
    EXPECT_EQ(a.pixelStore, b.pixelStore);
    EXPECT_EQ(a.scissorTest, b.scissorTest);
    EXPECT_EQ(a.depthMask, b.depthMask);
    EXPECT_EQ(a.colorMask, b.colorMask);
    EXPECT_EQ(a.modelview, b.modelview);
    EXPECT_EQ(a.projection, b.projection);
    EXPECT_EQ(a.textures, b.textures);
    EXPECT_EQ(a.textureMatrices, b.textureMatrices);
}

TEST_F(HostStateTest, SaveShowsACleanSlateAndRestoreBringsTheHostBack) {
    InitHolder(true);
    ASSERT_TRUE(holder.bEXT_framebuffer_blit);
    SetUpHostState(true);
    const HostState host = HostState::Read();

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
        EXPECT_EQ(clean.textures[i], 0);
        if (i < coords) {
            EXPECT_EQ(clean.textureMatrices[i], kIdentity);
        }
        // The holder's shadow agrees with GL, and knows what to give back.
        EXPECT_EQ(holder.GetTextureStage(i).nTextureId, 0u);
        EXPECT_EQ(holder.GetSavedTextureStage(i).nTextureId, static_cast<GLuint>(host.textures[i]));
    }
    EXPECT_EQ(holder.GetActiveTextureStage(), 0);

    ASSERT_TRUE(holder.RestoreStates());
    ExpectSameState(HostState::Read(), host);
    EXPECT_EQ(holder.GetCurrentShader(), nullptr);
    EXPECT_EQ(holder.GetFramebuffer(GL_FRAMEBUFFER_EXT), nullptr);
}

TEST_F(HostStateTest, WithoutBlitTheSingleFramebufferIsSavedAndRestored) {
    gli->HideExtension("GL_EXT_framebuffer_blit");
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

// Pairs may follow one another: the second pair saves and restores the host again.
TEST_F(HostStateTest, BracketsMayFollowEachOther) {
    InitHolder(true);
    SetUpHostState(true);
    const HostState host = HostState::Read();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(holder.SaveStates());
        ASSERT_TRUE(holder.RestoreStates());
    }
    ExpectSameState(HostState::Read(), host);
}

// Unpaired brackets would pop the host's own stacks or overwrite its saved state
// with the cleared one; they are refused without touching GL.
TEST_F(HostStateTest, UnpairedBracketsLeaveTheHostStateAlone) {
    InitHolder(true);
    SetUpHostState(true);
    const HostState host = HostState::Read();
    ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    LogCapture log;
    gli->ResetCounts();
    EXPECT_FALSE(holder.RestoreStates());
    EXPECT_EQ(gli->TotalCalls(), 0u);
    ExpectSameState(HostState::Read(), host);

    ASSERT_TRUE(holder.SaveStates());
    gli->ResetCounts();
    EXPECT_FALSE(holder.SaveStates());
    EXPECT_EQ(gli->TotalCalls(), 0u);
    ASSERT_TRUE(holder.RestoreStates());
    ExpectSameState(HostState::Read(), host);
    EXPECT_EQ(log.Texts(LOG_ERROR).size(), 2u);
}

// Guards the buffer shadow across borrowings: SaveStates binds 0 and RestoreStates
// binds the host's buffers, so a buffer the library bound in one borrowing is not bound
// in the next. Its next Bind must reach GL, or SubData would upload into nothing and
// GetSubData read zeros while both answer true.
TEST_F(HostStateTest, BufferBoundInOneBorrowingIsBoundAgainInTheNext) {
    InitHolder(true);
    SetUpHostState(true);
    const HostState host = HostState::Read();
    GLBuffer buffer;
    ASSERT_TRUE(holder.SaveStates());
    ASSERT_TRUE(buffer.Init(&holder, GL_STATIC_DRAW, 16, nullptr));
    ASSERT_TRUE(buffer.Bind(GL_ARRAY_BUFFER));
    ASSERT_TRUE(holder.RestoreStates());
    ExpectSameState(HostState::Read(), host);

    ASSERT_TRUE(holder.SaveStates());
    for (GLenum target :
         {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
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
    ExpectSameState(HostState::Read(), host);
}

// GL errors inside the brackets are reported by the result while logging is on.
TEST_F(HostStateTest, GLErrorsAreReportedWhileLogging) {
    InitHolder(true);
    LogCapture log;
    gli->FailNext("glUseProgramObjectARB", 1, GL_INVALID_OPERATION);
    EXPECT_FALSE(holder.SaveStates());
    EXPECT_TRUE(holder.RestoreStates());
}

} // namespace
