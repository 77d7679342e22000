// GLContextHolder: the shadowed binds of texture units, buffers, framebuffers, render
// buffers, the program and queries, and the deletion of GL objects. Every bind has one
// place that compares with the shadow (a binding marked unknown never compares equal),
// stores, then calls GL.
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"

#include <initializer_list>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLShader.h"

namespace {

// A null wrapper gives 0, the name that unbinds in GL, so the bind methods can take null without a
// branch of their own.
GLuint NameOf(const GLResource* resource) {
    return resource ? resource->GetID() : 0;
}

// Asks GL directly and may be slow, so it is called only for the dynamic logging checks. An
// unanswered read gives 0.
GLint ReadBinding(GLenum pname) {
    GLint name = 0;
    gl.GetIntegerv(pname, &name);
    return name;
}

} // namespace

// ---- Texture units

// The records carry the line of the operation that was called, not this helper's.
void GLContextHolder::LogStageOutOfRange(GlobalLoggerWrapper& log, int stage, int line) const {
    // Without dynamic logging nothing is recorded; refusing the stage is left to the callers.
    if (!g_bTurnOnDynamicLog) return;
    log.Message(LOG_INFO, __FILE__, line, "nStage < nMaxTextureStageCount");
    log.Message(LOG_ERROR, __FILE__, line, "nStage == %d nMaxTextureStageCount = %d", stage,
                nMaxTextureStageCount);
}

// Resets all 16 entries, not just the managed ones, and their last-use numbers. The unknown bits
// are left alone; ForgetAllBindings sets those.
void GLContextHolder::ClearTextureStages() {
    for (GLTextureStage& unit : textureStages)
        unit = GLTextureStage();
}

GLTextureStage GLContextHolder::GetTextureStage(int stage) const {
    // Checked against the size of the table, not the number of managed units, so a unit the
    // context lacks gives its empty record.
    return stage >= 0 && stage < kMaxTextureStages ? textureStages[stage] : GLTextureStage();
}

GLTextureStage GLContextHolder::GetSavedTextureStage(int stage) const {
    return stage >= 0 && stage < kMaxTextureStages ? savedTextureStages[stage] : GLTextureStage();
}

// Prefers the lowest unit with no texture recorded, else the one whose last bind is oldest. With
// all units taken and last-use numbers 7, 3 and 9, the answer is 1. Nothing is reserved: the same
// unit comes back until something is bound to it. Without any units the answer is 0, which the
// binds then refuse.
int GLContextHolder::GetUnusedTextureStage() const {
    for (int i = 0; i < nMaxTextureStageCount; ++i)
        if (textureStages[i].nTextureId == 0) return i;
    int oldest = 0;
    for (int i = 1; i < nMaxTextureStageCount; ++i)
        if (textureStages[i].nLastUse < textureStages[oldest].nLastUse) oldest = i;
    return oldest;
}

bool GLContextHolder::SetActiveTextureStage(int stage) {
    if (!bValid) return false;
    GLLogger log(&g_GlobalLogger, "SetActiveTextureStage");
    // A negative stage is refused like one past the end: it names no unit, and
    // recording it would make later reads of "the active unit" leave the table.
    if (!IsManagedStage(stage)) {
        LogStageOutOfRange(log, stage, __LINE__);
        return false;
    }
    ActivateUnit(stage);
    return true;
}

// Both the number and the known bit must match before the call is skipped: after ForgetAllBindings
// the recorded number may differ from the unit GL has active.
void GLContextHolder::ActivateUnit(int stage) {
    if (stage == nActiveTextureStage && Known(kUnknownActiveUnit)) return;
    nActiveTextureStage = stage;
    MarkKnown(kUnknownActiveUnit);
    // Callers pass a managed stage, never a negative one.
    gl.ActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(stage));
}

void GLContextHolder::BindUnit(int stage, unsigned int name) {
    // This return comes before ActivateUnit, so a skipped bind may leave another unit active. Code
    // that needs the unit active afterwards must call SetActiveTextureStage itself.
    if (textureStages[stage].nTextureId == name && Known(UnitBit(stage))) return;
    // GL binds to whichever unit is active, so the switch has to come before the bind.
    ActivateUnit(stage);
    textureStages[stage].nTextureId = name;
    // Incremented first, so the first bind gets 1 and ranks as newer than a unit never bound,
    // which has 0. A skipped bind does not refresh the number.
    textureStages[stage].nLastUse = ++nTextureBindCounter;
    MarkKnown(UnitBit(stage));
    gl.BindTexture(GL_TEXTURE_2D, name);
}

bool GLContextHolder::BindTexture(unsigned int name, int stage) {
    if (!bValid) return false;
    GLLogger log(&g_GlobalLogger, "BindTexture");
    // Tested before a negative stage is replaced, so the log shows the stage the caller passed.
    // With 16 units, stage 20 is logged, binds nothing and still answers true.
    if (stage >= nMaxTextureStageCount) LogStageOutOfRange(log, stage, __LINE__);
    if (stage < 0) stage = nActiveTextureStage;

    // One texture on two units is legal in GL, so this only warns and the bind goes ahead.
    if (g_bTurnOnDynamicLog && name != 0) {
        GLLogger check(&g_GlobalLogger, "BindTexture");
        for (int i = 0; i < nMaxTextureStageCount; ++i)
            if (i != stage && textureStages[i].nTextureId == name)
                LOG_WARNING_MSG(check, "Texture already binded %d", name);
    }

    // The active unit may itself be outside the table (a context without units).
    if (IsManagedStage(stage)) BindUnit(stage, name);
    return true;
}

// A result of 0 can mean an empty unit, a unit whose binding is unknown or a stage outside the
// table.
unsigned int GLContextHolder::GetActiveTextureId(int stage) const {
    GLLogger log(&g_GlobalLogger, "GetActiveTextureId");
    if (stage >= nMaxTextureStageCount) LogStageOutOfRange(log, stage, __LINE__);
    if (stage < 0) stage = nActiveTextureStage;
    return IsManagedStage(stage) ? textureStages[stage].nTextureId : 0;
}

void GLContextHolder::ForgetTexture(unsigned int name) {
    // Only the name is cleared, on every unit that has it, since one texture can be bound to
    // several. The known bits may stay: GL puts 0 in place of a deleted texture that is bound in
    // the current context, so the shadow and GL still agree.
    if (name == 0) return;
    for (GLTextureStage& unit : textureStages)
        if (unit.nTextureId == name) unit.nTextureId = 0;
}

// ---- Buffers

GLBuffer** GLContextHolder::BufferShadowFor(unsigned int target) {
    // Returns the address of the member, so that a caller can both compare and replace it. Null
    // marks a target that has no shadow.
    switch (target) {
    case GL_ARRAY_BUFFER:
        return &pArrayBuffer;
    case GL_ELEMENT_ARRAY_BUFFER:
        return &pElementArrayBuffer;
    case GL_PIXEL_PACK_BUFFER:
        return &pPixelPackBuffer;
    case GL_PIXEL_UNPACK_BUFFER:
        return &pPixelUnpackBuffer;
    default:
        return nullptr;
    }
}

// Must cover the same targets as BufferShadowFor. The 0 for other targets would count as known,
// but BindBufferTarget returns on the missing shadow before it asks.
uint32_t GLContextHolder::BufferBit(unsigned int target) {
    switch (target) {
    case GL_ARRAY_BUFFER:
        return kUnknownArrayBuffer;
    case GL_ELEMENT_ARRAY_BUFFER:
        return kUnknownElementArrayBuffer;
    case GL_PIXEL_PACK_BUFFER:
        return kUnknownPixelPackBuffer;
    case GL_PIXEL_UNPACK_BUFFER:
        return kUnknownPixelUnpackBuffer;
    default:
        return 0;
    }
}

// Tests only the extensions, not validity or the current context; the IGLBuffer form adds those
// checks. A target of neither kind passes here and is refused by BindBufferTarget.
bool GLContextHolder::BindBuffer(unsigned int target, GLBuffer* buffer) {
    if (!bARB_vertex_buffer_object && !bARB_pixel_buffer_object) return false;
    const bool vertexTarget = target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER;
    const bool pixelTarget = target == GL_PIXEL_PACK_BUFFER || target == GL_PIXEL_UNPACK_BUFFER;
    if ((vertexTarget && !bARB_vertex_buffer_object) || (pixelTarget && !bARB_pixel_buffer_object))
        return false;
    return BindBufferTarget(target, buffer);
}

bool GLContextHolder::BindBufferTarget(unsigned int target, GLBuffer* buffer) {
    GLBuffer** shadow = BufferShadowFor(target);
    if (!shadow) return false;
    const uint32_t bit = BufferBit(target);
    // Wrappers are compared by address, not by GL name. That is why DeleteBuffer must clear the
    // shadow: a new wrapper at the same address would otherwise look bound already.
    if (*shadow == buffer && Known(bit)) return true;
    *shadow = buffer;
    MarkKnown(bit);
    gl.BindBufferARB(target, NameOf(buffer));
    return true;
}

bool GLContextHolder::BindBuffer(unsigned int target, IGLBuffer* buffer) {
    if (!bValid || !CheckContextIsCurrent(this, "BindBuffer")) return false;
    // The cast selects the GLBuffer form; without it this method would call itself. It is not
    // checked at run time, so the object has to be a GLBuffer. Null stays null and unbinds.
    return BindBuffer(target, static_cast<GLBuffer*>(buffer));
}

// Answers from the shadow even when the logging check finds that GL has something else bound. Null
// can mean nothing bound, an unknown binding or an unsupported target.
GLBuffer* GLContextHolder::GetCurrentBuffer(unsigned int target) {
    GLBuffer** shadow = BufferShadowFor(target);
    if (g_bTurnOnDynamicLog) {
        GLLogger log(&g_GlobalLogger, "GetCurrentBuffer");
        GLenum binding = 0;
        switch (target) {
        case GL_ARRAY_BUFFER:
            binding = GL_ARRAY_BUFFER_BINDING;
            break;
        case GL_ELEMENT_ARRAY_BUFFER:
            binding = GL_ELEMENT_ARRAY_BUFFER_BINDING;
            break;
        case GL_PIXEL_PACK_BUFFER:
            binding = GL_PIXEL_PACK_BUFFER_BINDING;
            break;
        case GL_PIXEL_UNPACK_BUFFER:
            binding = GL_PIXEL_UNPACK_BUFFER_BINDING;
            break;
        default:
            LOG_ERROR_MSG(log, "Wrong Buffer target %d", target);
            break;
        }
        // Set only for the four targets that have a shadow, so the pointer read below is not null.
        if (binding) {
            const GLint bound = ReadBinding(binding);
            const GLuint ours = NameOf(*shadow);
            if (static_cast<GLuint>(bound) != ours)
                LOG_ERROR_MSG(log, "ERROR! Buffer mismatch binded buffer %d, our buffer %d", bound,
                              static_cast<int>(ours));
        }
    }
    return shadow ? *shadow : nullptr;
}

void GLContextHolder::ForgetBuffer(const GLBuffer* buffer) {
    // One buffer can be bound to several targets at once, so all four entries are compared.
    if (!buffer) return;
    for (GLBuffer** shadow : {&pArrayBuffer, &pElementArrayBuffer, &pPixelPackBuffer, &pPixelUnpackBuffer})
        if (*shadow == buffer) *shadow = nullptr;
}

// ---- Framebuffers

bool GLContextHolder::BindFramebuffer(unsigned int target, GLFrameBufferObject* fbo) {
    if (!bValid) return false;
    GLLogger log(&g_GlobalLogger, "BindFramebuffer");
    const GLuint name = NameOf(fbo);
    // The bind comes before the checks, which then ask GL whether the framebuffer really is bound
    // where the shadow says.
    BindFramebufferTargets(target, fbo);
    if (bEXT_framebuffer_blit) {
        if (g_bTurnOnDynamicLog) {
            // GL_FRAMEBUFFER_EXT sets both bindings, so it passes this test and the one for
            // reading, and both are compared.
            if (target != GL_READ_FRAMEBUFFER_EXT) {
                const GLint bound = ReadBinding(GL_DRAW_FRAMEBUFFER_BINDING_EXT);
                if (static_cast<GLuint>(bound) != name)
                    LOG_ERROR_MSG(log, "ERROR! DRAW FBO mismatch binded buffer %d, our buffer %d", bound,
                                  static_cast<int>(name));
            }
            if (target != GL_DRAW_FRAMEBUFFER_EXT) {
                const GLint bound = ReadBinding(GL_READ_FRAMEBUFFER_BINDING_EXT);
                if (static_cast<GLuint>(bound) != name)
                    LOG_ERROR_MSG(log, "ERROR! READ FBO mismatch binded buffer %d, our buffer %d", bound,
                                  static_cast<int>(name));
            }
        }
        return true;
    }
    if (g_bTurnOnDynamicLog) {
        const GLint bound = ReadBinding(GL_FRAMEBUFFER_BINDING_EXT);
        if (static_cast<GLuint>(bound) != name)
            LOG_ERROR_MSG(log, "ERROR! FBO mismatch binded buffer %d, our buffer %d", bound,
                          static_cast<int>(name));
    }
    return true;
}

// With the blit extension GL has separate draw and read bindings, each with its own shadow;
// without it there is one, and the target does not affect the comparison.
void GLContextHolder::BindFramebufferTargets(unsigned int target, GLFrameBufferObject* fbo) {
    bool changed = false;
    if (bEXT_framebuffer_blit) {
        if ((target == GL_FRAMEBUFFER_EXT || target == GL_DRAW_FRAMEBUFFER_EXT) &&
            (pDrawFramebuffer != fbo || !Known(kUnknownDrawFramebuffer))) {
            pDrawFramebuffer = fbo;
            MarkKnown(kUnknownDrawFramebuffer);
            changed = true;
        }
        if ((target == GL_FRAMEBUFFER_EXT || target == GL_READ_FRAMEBUFFER_EXT) &&
            (pReadFramebuffer != fbo || !Known(kUnknownReadFramebuffer))) {
            pReadFramebuffer = fbo;
            MarkKnown(kUnknownReadFramebuffer);
            changed = true;
        }
    } else if (pFramebuffer != fbo || !Known(kUnknownFramebuffer)) {
        pFramebuffer = fbo;
        MarkKnown(kUnknownFramebuffer);
        changed = true;
    }
    // One call is enough, as GL_FRAMEBUFFER_EXT sets both bindings. With A drawn to and B read
    // from, binding A to it changes only the read shadow, and GL setting the draw binding to A
    // again does no harm.
    if (changed) gl.BindFramebufferEXT(target, NameOf(fbo));
}

GLFrameBufferObject* GLContextHolder::GetFramebuffer(unsigned int target) {
    GLFrameBufferObject* result = pFramebuffer;
    if (bEXT_framebuffer_blit)
        result = (target == GL_FRAMEBUFFER_EXT || target == GL_DRAW_FRAMEBUFFER_EXT) ? pDrawFramebuffer
                                                                                     : pReadFramebuffer;
    if (g_bTurnOnDynamicLog) {
        GLLogger log(&g_GlobalLogger, "GetFramebuffer");
        GLenum binding = 0;
        // This also serves a context without the blit extension, because the draw binding has the
        // same enum value as the single framebuffer binding.
        if (target == GL_FRAMEBUFFER_EXT || target == GL_DRAW_FRAMEBUFFER_EXT)
            binding = GL_DRAW_FRAMEBUFFER_BINDING_EXT;
        else if (target == GL_READ_FRAMEBUFFER_EXT)
            binding = GL_READ_FRAMEBUFFER_BINDING_EXT;
        else
            LOG_ERROR_MSG(log, "Wrong FBO target %d", target);
        if (binding) {
            const GLint bound = ReadBinding(binding);
            const GLuint ours = NameOf(result);
            if (static_cast<GLuint>(bound) != ours)
                LOG_ERROR_MSG(log, "ERROR! READ FBO mismatch binded buffer %d, our buffer %d", bound,
                              static_cast<int>(ours));
        }
    }
    return result;
}

void GLContextHolder::ForgetFramebuffer(const GLFrameBufferObject* fbo) {
    // GL returns to framebuffer 0 when a bound one is deleted, which is what a null entry stands
    // for.
    if (!fbo) return;
    for (GLFrameBufferObject** shadow : {&pFramebuffer, &pDrawFramebuffer, &pReadFramebuffer})
        if (*shadow == fbo) *shadow = nullptr;
}

// ---- Program

bool GLContextHolder::BindShader(GLShader* shader) {
    // This form does not check validity or the current context; callers inside the library must
    // have the context current. The IGLShader form makes both checks first.
    if (shader == pCurrentShader && Known(kUnknownProgram)) return true;
    pCurrentShader = shader;
    MarkKnown(kUnknownProgram);
    gl.UseProgramObjectARB(NameOf(shader));
    return true;
}

bool GLContextHolder::BindShader(IGLShader* shader) {
    if (!bValid || !CheckContextIsCurrent(this, "BindShader")) return false;
    return BindShader(static_cast<GLShader*>(shader));
}

void GLContextHolder::ForgetShader(const GLShader* shader) {
    // Clears only the shadow. Since GL keeps a deleted program in use, DeleteProgram unbinds it
    // before it comes here.
    if (shader && shader == pCurrentShader) pCurrentShader = nullptr;
}

// ---- Queries

GLQueryObject** GLContextHolder::QueryShadowFor(unsigned int target) {
    // A target whose extension is missing has no shadow: its begin and end entry
    // points may not exist, and GL would refuse the target anyway.
    if (target == GL_SAMPLES_PASSED && bARB_occlusion_query) return &pSamplesPassedQuery;
    if (target == GL_TIME_ELAPSED_EXT && bEXT_timer_query) return &pTimeElapsedQuery;
    return nullptr;
}

// Unlike QueryShadowFor, this does not look at the extensions, so it can be asked about either
// target in any context.
GLQueryObject* GLContextHolder::GetActiveQuery(unsigned int target) const {
    if (target == GL_SAMPLES_PASSED) return pSamplesPassedQuery;
    if (target == GL_TIME_ELAPSED_EXT) return pTimeElapsedQuery;
    return nullptr;
}

bool GLContextHolder::BeginQuery(unsigned int target, GLQueryObject* query) {
    // A wrapper with name 0 has no GL query to start.
    if (!query || query->GetID() == 0) return false;
    GLQueryObject** active = QueryShadowFor(target);
    // A running query is not replaced: its owner has to end it before another can begin on the
    // target.
    if (!active || *active) return false;
    // GL refuses a query that is running on the other target; so does the shadow.
    if (pSamplesPassedQuery == query || pTimeElapsedQuery == query) return false;
    *active = query;
    gl.BeginQueryARB(target, query->GetID());
    return true;
}

bool GLContextHolder::EndQuery(unsigned int target) {
    GLQueryObject** active = QueryShadowFor(target);
    // An end without a begin made through the holder is refused here, so GL never sees an
    // unmatched one.
    if (!active || !*active) return false;
    gl.EndQueryARB(target);
    *active = nullptr;
    return true;
}

void GLContextHolder::ForgetQuery(const GLQueryObject* query) {
    if (!query) return;
    for (GLQueryObject** shadow : {&pSamplesPassedQuery, &pTimeElapsedQuery})
        if (*shadow == query) *shadow = nullptr;
}

// ---- Render buffers

void GLContextHolder::BindRenderbuffer(unsigned int name) {
    // Shadowed by name rather than by wrapper, so DeleteRenderbuffer has to clear it before GL can
    // hand out the same name again.
    if (name == nRenderbuffer && Known(kUnknownRenderbuffer)) return;
    nRenderbuffer = name;
    MarkKnown(kUnknownRenderbuffer);
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
}

// ---- Forgetting every binding

void GLContextHolder::ForgetAllBindings() {
    // The active queries are not touched, so a query begun earlier can still be ended.
    ClearTextureStages();
    pFramebuffer = pDrawFramebuffer = pReadFramebuffer = nullptr;
    pCurrentShader = nullptr;
    pArrayBuffer = pElementArrayBuffer = pPixelPackBuffer = pPixelUnpackBuffer = nullptr;
    nRenderbuffer = 0;
    // Null entries alone would not do. If the host has a program in use, BindShader with null
    // would match the empty shadow and leave that program active; the unknown bit forces the call.
    nUnknownBindings = kUnknownAll;
}

// ---- Deleting GL objects: the shadow first, then GL.

void GLContextHolder::DeleteTexture(unsigned int name) {
    if (name == 0) return;
    ForgetTexture(name);
    gl.DeleteTextures(1, &name);
}

void GLContextHolder::DeleteBuffer(GLBuffer* buffer) {
    // The name is copied to a local because GL takes an array of names. The wrapper is neither
    // deleted nor changed, so it still reports its old name afterwards.
    GLuint name = NameOf(buffer);
    if (name == 0) return;
    ForgetBuffer(buffer);
    gl.DeleteBuffersARB(1, &name);
}

void GLContextHolder::DeleteFramebuffer(GLFrameBufferObject* fbo) {
    GLuint name = NameOf(fbo);
    if (name == 0) return;
    // Clears the single, draw and read entries together, as the framebuffer may be on more than
    // one of them.
    ForgetFramebuffer(fbo);
    gl.DeleteFramebuffersEXT(1, &name);
}

void GLContextHolder::DeleteRenderbuffer(unsigned int name) {
    if (name == 0) return;
    // GL also falls back to 0 when the bound render buffer is deleted, so the entry stays in step
    // without another bind.
    if (nRenderbuffer == name) nRenderbuffer = 0;
    gl.DeleteRenderbuffersEXT(1, &name);
}

void GLContextHolder::DeleteProgram(GLShader* shader) {
    const GLuint name = NameOf(shader);
    if (name == 0) return;
    // Goes through BindShader so that GL and the shadow change together. The typed null is needed
    // because a plain nullptr fits both overloads.
    if (pCurrentShader == shader) BindShader(static_cast<GLShader*>(nullptr));
    ForgetShader(shader);
    gl.DeleteObjectARB(name);
}

void GLContextHolder::DeleteShaderObject(unsigned int handle) {
    // No shadow to clear: such an object was never bound through the holder.
    if (handle != 0) gl.DeleteObjectARB(handle);
}

void GLContextHolder::DeleteQuery(GLQueryObject* query) {
    GLuint name = NameOf(query);
    if (name == 0) return;
    // GL keeps a deleted query running until it ends (Mesa ends it itself, other drivers
    // do not), which would leave its target busy.
    for (GLenum target : {GLenum(GL_SAMPLES_PASSED), GLenum(GL_TIME_ELAPSED_EXT)})
        if (GetActiveQuery(target) == query) EndQuery(target);
    // EndQuery has cleared the entry of a query it ended. This covers the case where it refused,
    // as it does for a target whose extension is missing.
    ForgetQuery(query);
    gl.DeleteQueriesARB(1, &name);
}
