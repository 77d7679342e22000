/*
 * Takes a snapshot of GL state, compares two snapshots and puts a context into a state far from
 * GL's defaults. A test can call SetUpHostState, Read before and after the work under test, and
 * print Differences when the two disagree. All of it goes through the `gl` table and acts on
 * whichever context is current, so one must be current first.
 */
#include "HostState.h"

#include "GLQueries.h"
#include "TestProgram.h"

namespace {

// Starts from zeros, so a query that GL refuses gives an all-zero matrix, which cannot pass for
// kIdentity.
Matrix ReadMatrix(GLenum pname) {
    Matrix m{};
    gl.GetFloatv(pname, m.data());
    return m;
}

// Makes one object through the glGen* entry passed in; the name stays 0 if the entry writes
// nothing.
GLuint Gen(void (*gen)(GLsizei, GLuint*)) {
    GLuint name = 0;
    gen(1, &name);
    return name;
}

} // namespace

HostState HostState::Read() {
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
    gl.GetIntegerv(GL_VIEWPORT, s.viewport.data());
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor.data());
    s.modelview = ReadMatrix(GL_MODELVIEW_MATRIX);
    s.projection = ReadMatrix(GL_PROJECTION_MATRIX);
    // Units from this limit up have no texture matrix to query, so they are recorded as identity:
    // with a limit of 8, units 0 to 7 are read and unit 8 is not.
    const GLint coords = GLInteger(GL_MAX_TEXTURE_COORDS);
    for (int i = 0; i < GLContextHolder::kMaxTextureStages; ++i) {
        gl.ActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(i));
        const size_t at = static_cast<size_t>(i);
        s.textures[at] = GLInteger(GL_TEXTURE_BINDING_2D);
        s.textureMatrices[at] = i < coords ? ReadMatrix(GL_TEXTURE_MATRIX) : kIdentity;
    }
    // The loop moved the active unit; the value saved before it puts the host's own unit back.
    gl.ActiveTextureARB(static_cast<GLenum>(s.activeTexture));
    return s;
}

std::string HostState::Differences(const HostState& o) const {
    std::string out;
    auto field = [&](const char* name, const auto& a, const auto& b) {
        // Compares exactly, floats included, and joins the names in the order listed below, as in
        // "program, viewport".
        if (!(a == b)) out += std::string(out.empty() ? "" : ", ") + name;
    };
#define GANTRY_HOST_FIELD(member) field(#member, member, o.member)
    GANTRY_HOST_FIELD(drawFramebuffer);
    GANTRY_HOST_FIELD(readFramebuffer);
    GANTRY_HOST_FIELD(program);
    GANTRY_HOST_FIELD(arrayBuffer);
    GANTRY_HOST_FIELD(elementBuffer);
    GANTRY_HOST_FIELD(packBuffer);
    GANTRY_HOST_FIELD(unpackBuffer);
    GANTRY_HOST_FIELD(activeTexture);
    GANTRY_HOST_FIELD(matrixMode);
    GANTRY_HOST_FIELD(depthTest);
    GANTRY_HOST_FIELD(renderbuffer);
    GANTRY_HOST_FIELD(pixelStore);
    GANTRY_HOST_FIELD(scissorTest);
    GANTRY_HOST_FIELD(depthMask);
    GANTRY_HOST_FIELD(colorMask);
    GANTRY_HOST_FIELD(viewport);
    GANTRY_HOST_FIELD(clearColor);
    GANTRY_HOST_FIELD(modelview);
    GANTRY_HOST_FIELD(projection);
    GANTRY_HOST_FIELD(textures);
    GANTRY_HOST_FIELD(textureMatrices);
#undef GANTRY_HOST_FIELD
    return out;
}

// Sets values that differ from GL's defaults, so that state which was reset instead of restored
// shows up in Differences.
GLuint SetUpHostState(bool separateFramebuffers) {
    const GLuint drawFbo = Gen(gl.GenFramebuffersEXT);
    const GLuint readFbo = Gen(gl.GenFramebuffersEXT);
    const GLuint colour = Gen(gl.GenTextures);
    gl.BindTexture(GL_TEXTURE_2D, colour);
    // Runs before an unpack buffer is bound below; with one bound, the null pointer would mean
    // offset 0 into that buffer instead of no data.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (separateFramebuffers) {
        gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, drawFbo);
        gl.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour,
                                   0);
        gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, readFbo);
    } else {
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo);
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour, 0);
    }
    gl.UseProgramObjectARB(MakeProgram());
    for (GLenum target : std::initializer_list<GLenum>{GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER,
                                                       GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        gl.BindBufferARB(target, Gen(gl.GenBuffersARB));
    // Translatef now acts on the active unit's texture matrix, so each unit gets its own offset:
    // unit 3 is moved by (4, 2, 3).
    gl.MatrixMode(GL_TEXTURE);
    for (int unit : {0, 1, 3, 7, 11}) {
        gl.ActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        gl.BindTexture(GL_TEXTURE_2D, Gen(gl.GenTextures));
        gl.Translatef(float(unit + 1), 2.f, 3.f);
    }
    gl.MatrixMode(GL_MODELVIEW);
    gl.Translatef(5.f, 6.f, 7.f);
    gl.MatrixMode(GL_PROJECTION);
    gl.Scalef(2.f, 2.f, 2.f);
    gl.Viewport(1, 2, 3, 4);
    gl.ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    gl.Enable(GL_DEPTH_TEST);
    // Unit 2 is not among the units given a texture above, so the active unit is neither the
    // default nor the last one touched.
    gl.ActiveTextureARB(GL_TEXTURE2);
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, Gen(gl.GenRenderbuffersEXT));
    // Read returns these four as pixelStore {33, 8, 17, 2}.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 33);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 17);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 1, 1);
    gl.ColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
    gl.DepthMask(GL_FALSE);
    return drawFbo;
}
