// GLContextHolder: saving the host's GL state before the library works in a host's
// context, and putting it back afterwards.
#include "Common/OpenGLHelpers/GLContextHelpers.h"

#include <initializer_list>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

constexpr GLbitfield kAllAttribBits = 0x000FFFFF;

GLint ReadInteger(GLenum pname, GLint fallback = 0) {
    GLint value = fallback; // kept when GL leaves it unwritten
    gl.GetIntegerv(pname, &value);
    return value;
}

} // namespace

bool GLContextHolder::SaveStates() {
    // A second save before the restore would overwrite the host's saved state with
    // the cleared one and push every stack again; refuse it and keep the first.
    if (bStatesSaved) {
        GLLogger log(&g_GlobalLogger, "SaveStates");
        LOG_ERROR_MSG(log, "SaveStates called again before RestoreStates");
        return false;
    }
    bStatesSaved = true;
    // The shadow knows nothing of the host's bindings: each bind of the clean slate
    // below reaches GL, and afterwards the shadow knows the slate.
    ForgetAllBindings();

    gl.PushAttrib(kAllAttribBits);
    savedState.nMatrixMode = ReadInteger(GL_MATRIX_MODE, GL_MODELVIEW);

    const GLint stackDepth = ReadInteger(GL_MAX_TEXTURE_STACK_DEPTH);
    gl.MatrixMode(GL_TEXTURE);
    const GLint textureCoords = ReadInteger(GL_MAX_TEXTURE_COORDS);

    savedState.nActiveTexture = ReadInteger(GL_ACTIVE_TEXTURE);

    for (GLTextureStage& saved : savedTextureStages)
        saved = GLTextureStage();
    for (int i = 0; i < nMaxTextureStageCount; ++i) {
        ActivateUnit(i);
        savedTextureStages[i].nTextureId = static_cast<uint32_t>(ReadInteger(GL_TEXTURE_BINDING_2D));
        if (stackDepth > 0 && i < textureCoords) {
            gl.PushMatrix();
            gl.LoadIdentity();
        }
        BindUnit(i, 0);
        textureStages[i].nLastUse = 0;
    }
    if (nMaxTextureStageCount > 0) ActivateUnit(0);
    nTextureBindCounter = 0;

    savedState.nFramebuffer = savedState.nDrawFramebuffer = savedState.nReadFramebuffer = 0;
    if (bEXT_framebuffer_blit) {
        savedState.nDrawFramebuffer = ReadInteger(GL_DRAW_FRAMEBUFFER_BINDING_EXT);
        savedState.nReadFramebuffer = ReadInteger(GL_READ_FRAMEBUFFER_BINDING_EXT);
        BindFramebufferTargets(GL_DRAW_FRAMEBUFFER_EXT, nullptr);
        BindFramebufferTargets(GL_READ_FRAMEBUFFER_EXT, nullptr);
    } else {
        savedState.nFramebuffer = ReadInteger(GL_FRAMEBUFFER_BINDING_EXT);
        BindFramebufferTargets(GL_FRAMEBUFFER_EXT, nullptr);
    }

    savedState.nProgram = ReadInteger(GL_CURRENT_PROGRAM);
    BindShader(static_cast<GLShader*>(nullptr));

    savedState.nArrayBuffer = ReadInteger(GL_ARRAY_BUFFER_BINDING);
    savedState.nElementArrayBuffer = ReadInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    savedState.nPixelPackBuffer = ReadInteger(GL_PIXEL_PACK_BUFFER_BINDING);
    savedState.nPixelUnpackBuffer = ReadInteger(GL_PIXEL_UNPACK_BUFFER_BINDING);
    for (GLenum target : {GLenum(GL_ARRAY_BUFFER), GLenum(GL_ELEMENT_ARRAY_BUFFER),
                          GLenum(GL_PIXEL_PACK_BUFFER), GLenum(GL_PIXEL_UNPACK_BUFFER)})
        BindBufferTarget(target, nullptr);

    for (GLenum mode : {GLenum(GL_MODELVIEW), GLenum(GL_PROJECTION)}) {
        gl.MatrixMode(mode);
        gl.PushMatrix();
        gl.LoadIdentity();
    }
    gl.MatrixMode(static_cast<GLenum>(savedState.nMatrixMode));

    savedState.bDepthTest = gl.IsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    gl.Disable(GL_DEPTH_TEST);

    savedState.nRenderbuffer = ReadInteger(GL_RENDERBUFFER_BINDING_EXT);
    BindRenderbuffer(0);
    // Client state, which the attribute stack above does not hold: a host's row length,
    // alignment or skips would apply to the library's uploads and read-backs.
    savedState.unpack = GLPixelStore::Read(GLPixelStore::kUnpack);
    savedState.pack = GLPixelStore::Read(GLPixelStore::kPack);
    GLPixelStore::Apply(GLPixelStore::kUnpack, GLPixelStore::Defaults(), savedState.unpack);
    GLPixelStore::Apply(GLPixelStore::kPack, GLPixelStore::Defaults(), savedState.pack);
    // The host's scissor box and write masks would clip or mask the library's clears,
    // blits and an effect's frame; the attribute stack gives them back.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);

    return CheckGLErrors();
}

bool GLContextHolder::RestoreStates() {
    // Without a pending save there is nothing of the host's to put back, and the pops
    // below would take the host's own matrices and attributes off their stacks.
    if (!bStatesSaved) {
        GLLogger log(&g_GlobalLogger, "RestoreStates");
        LOG_ERROR_MSG(log, "RestoreStates called without SaveStates");
        return false;
    }
    bStatesSaved = false;

    const GLint stackDepth = ReadInteger(GL_MAX_TEXTURE_STACK_DEPTH);
    gl.MatrixMode(GL_TEXTURE);
    const GLint textureCoords = ReadInteger(GL_MAX_TEXTURE_COORDS);

    // The host's own names go back straight to GL: no wrapper stands for them, and the
    // shadow forgets every binding at the end.
    for (int i = 0; i < nMaxTextureStageCount; ++i) {
        gl.ActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(i));
        gl.BindTexture(GL_TEXTURE_2D, savedTextureStages[i].nTextureId);
        if (stackDepth > 0 && i < textureCoords) gl.PopMatrix();
    }
    gl.ActiveTextureARB(static_cast<GLenum>(savedState.nActiveTexture));

    if (bEXT_framebuffer_blit) {
        gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(savedState.nDrawFramebuffer));
        gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(savedState.nReadFramebuffer));
    } else {
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(savedState.nFramebuffer));
    }

    gl.UseProgramObjectARB(static_cast<GLhandleARB>(savedState.nProgram));

    gl.BindBufferARB(GL_ARRAY_BUFFER, static_cast<GLuint>(savedState.nArrayBuffer));
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(savedState.nElementArrayBuffer));
    gl.BindBufferARB(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(savedState.nPixelPackBuffer));
    gl.BindBufferARB(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(savedState.nPixelUnpackBuffer));
    savedState.nArrayBuffer = savedState.nElementArrayBuffer = 0;
    savedState.nPixelPackBuffer = savedState.nPixelUnpackBuffer = 0;

    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, static_cast<GLuint>(savedState.nRenderbuffer));
    // The library's work may have left any pixel-store value; what GL has now is read.
    GLPixelStore::Apply(GLPixelStore::kUnpack, savedState.unpack, GLPixelStore::Read(GLPixelStore::kUnpack));
    GLPixelStore::Apply(GLPixelStore::kPack, savedState.pack, GLPixelStore::Read(GLPixelStore::kPack));

    gl.PopAttrib();

    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(static_cast<GLenum>(savedState.nMatrixMode));

    if (savedState.bDepthTest)
        gl.Enable(GL_DEPTH_TEST);
    else
        gl.Disable(GL_DEPTH_TEST);
    savedState.bDepthTest = false;

    // The context is the host's again; the next SaveStates starts from nothing known.
    ForgetAllBindings();

    return CheckGLErrors();
}
