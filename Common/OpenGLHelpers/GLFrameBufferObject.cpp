/*
 * Wraps one GL framebuffer object and keeps its own record of what is attached to colour point 0
 * and to depth. The attachment queries answer from that record rather than from GL, and a request
 * that matches it costs no GL attach call. Init creates the GL name and must come before an
 * attachment can change. Binding goes through the holder, and code that has to bind this object
 * for a moment puts the previous framebuffer back afterwards.
 */
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"

GLFrameBufferObject::GLFrameBufferObject() : bFloat(false), nWidth(0), nHeight(0) {}

GLFrameBufferObject::~GLFrameBufferObject() {}

bool GLFrameBufferObject::Init(GLContextHolder* holder, int width, int height, bool isFloat) {
    // Every call below acts on what the holder binds: a holder that cannot bind would
    // leave them acting on whatever the context has bound.
    if (!GLResource::Init(holder) || !holder->GetValid()) {
        bInitCalled = true;
        return false;
    }
    const unsigned int rememberedTexture = pHolder->GetActiveTextureId(-1);
    // With separate read and draw targets the work is done on the read side, so the current draw
    // framebuffer stays bound throughout.
    const GLenum workTarget = Caps().bEXT_framebuffer_blit ? GL_READ_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT;
    GLFrameBufferObject* rememberedFramebuffer = pHolder->GetFramebuffer(workTarget);

    // GL settles a framebuffer's internal state the first time it is bound; doing that
    // here, with a throw-away attachment, keeps the cost out of the first render.
    GLuint scratch = 0;
    gl.GenTextures(1, &scratch);
    pHolder->BindTexture(scratch, -1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F_ARB : GL_RGBA8, width, height, 0, GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    gl.GenFramebuffersEXT(1, &nID);
    pHolder->BindFramebuffer(workTarget, this);
    gl.FramebufferTexture2DEXT(workTarget, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, scratch, 0);
    // The detach has to happen while this object is still bound: GL removes a deleted texture only
    // from the currently bound framebuffer, so deleting it after the rebind below would leave it
    // attached here.
    gl.FramebufferTexture2DEXT(workTarget, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    pHolder->BindFramebuffer(workTarget, rememberedFramebuffer);

    pHolder->DeleteTexture(scratch);
    // Comes after the delete, because deleting a bound texture resets that binding to 0.
    pHolder->BindTexture(rememberedTexture, -1);

    nWidth = width;
    nHeight = height;
    bFloat = isFloat;
    // Empty records match GL here, since the scratch texture has already been detached.
    colorAttachment = Attachment();
    depthAttachment = Attachment();
    bInitCalled = true;
    return CheckErrors();
}

// A second call, or one without a successful Init, finds no name or holder, skips the deletion and
// still returns true.
bool GLFrameBufferObject::Free() {
    if (nID != 0 && pHolder) {
        // GL falls back to the window-system framebuffer when a bound framebuffer is
        // deleted; the holder's shadow stops naming this object.
        pHolder->DeleteFramebuffer(this);
    }
    nID = 0;
    pHolder = nullptr;
    return true;
}

// Returns the target on which the holder has this object bound, or 0 when it is bound on none.
// Draw is asked first, so an object bound for both draw and read reports draw.
unsigned int GLFrameBufferObject::GetFBOTarget() {
    if (!pHolder) return 0;
    if (Caps().bEXT_framebuffer_blit) {
        if (pHolder->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT) == this) return GL_DRAW_FRAMEBUFFER_EXT;
        if (pHolder->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT) == this) return GL_READ_FRAMEBUFFER_EXT;
        return 0;
    }
    return pHolder->GetFramebuffer(GL_FRAMEBUFFER_EXT) == this ? GL_FRAMEBUFFER_EXT : 0;
}

// Only colour point 0 and depth are tracked. For another attachment point the getters report
// nothing and Attach changes nothing.
GLFrameBufferObject::Attachment* GLFrameBufferObject::RecordFor(unsigned int attachment) {
    if (attachment == GL_COLOR_ATTACHMENT0_EXT) return &colorAttachment;
    if (attachment == GL_DEPTH_ATTACHMENT_EXT) return &depthAttachment;
    return nullptr;
}

// A record that has a type but no object counts as empty: after AttachTexture(point, 0) the type
// is GL_TEXTURE_2D with texture 0, and the result is 0.
unsigned int GLFrameBufferObject::GetAttachmentType(unsigned int attachment) {
    const Attachment* record = RecordFor(attachment);
    if (!record) return 0;
    if (record->nType == GL_TEXTURE_2D && record->nTexture != 0) return GL_TEXTURE_2D;
    if (record->nType == GL_RENDERBUFFER_EXT && record->pRenderBuffer) return GL_RENDERBUFFER_EXT;
    return 0;
}

// Texture 0 detaches whatever the point holds.
bool GLFrameBufferObject::AttachTexture(unsigned int attachment, unsigned int texture) {
    Attachment wanted;
    wanted.nType = GL_TEXTURE_2D;
    wanted.nTexture = texture;
    return Attach(attachment, wanted);
}

// Null detaches. The pointer is kept and SamplesCount dereferences it later, so the render buffer
// must outlive its attachment.
bool GLFrameBufferObject::AttachRenderBuffer(unsigned int attachment, GLRenderBufferImage* renderBuffer) {
    Attachment wanted;
    wanted.nType = GL_RENDERBUFFER_EXT;
    wanted.pRenderBuffer = renderBuffer;
    return Attach(attachment, wanted);
}

bool GLFrameBufferObject::Attach(unsigned int attachment, const Attachment& wanted) {
    Attachment* record = RecordFor(attachment);
    if (!record) return CheckErrors();
    // Attaching texture 5 twice reaches GL once. An attachment changed by direct GL calls would go
    // unnoticed here, so changes must come through this method.
    if (record->nType == wanted.nType && record->nTexture == wanted.nTexture &&
        record->pRenderBuffer == wanted.pRenderBuffer)
        return CheckErrors();
    // Without a holder there is no context to attach in; nothing is recorded.
    if (!pHolder || nID == 0) return false;
    *record = wanted;

    auto attachOn = [&](GLenum target) {
        if (wanted.nType == GL_TEXTURE_2D)
            gl.FramebufferTexture2DEXT(target, attachment, GL_TEXTURE_2D, wanted.nTexture, 0);
        else
            gl.FramebufferRenderbufferEXT(target, attachment, GL_RENDERBUFFER_EXT,
                                          wanted.pRenderBuffer ? wanted.pRenderBuffer->GetID() : 0);
    };
    // When already bound, the object is changed in place and no binding is touched.
    const GLenum boundTarget = GetFBOTarget();
    if (boundTarget != 0) {
        attachOn(boundTarget);
    } else {
        const GLenum target = Caps().bEXT_framebuffer_blit ? GL_DRAW_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT;
        GLFrameBufferObject* previous = pHolder->GetFramebuffer(target);
        pHolder->BindFramebuffer(target, this);
        attachOn(target);
        pHolder->BindFramebuffer(target, previous);
    }
    return CheckErrors();
}

unsigned int GLFrameBufferObject::GetAttachedTexture(unsigned int attachment) {
    const Attachment* record = RecordFor(attachment);
    return record && record->nType == GL_TEXTURE_2D ? record->nTexture : 0;
}

GLRenderBufferImage* GLFrameBufferObject::GetAttachedRenderBuffer(unsigned int attachment) {
    const Attachment* record = RecordFor(attachment);
    return record && record->nType == GL_RENDERBUFFER_EXT ? record->pRenderBuffer : nullptr;
}

// Compares float format and size only; attachments and sample counts play no part, and null is
// never compatible.
bool GLFrameBufferObject::Compatible(GLFrameBufferObject* other) {
    return other && other->bFloat == bFloat && other->nWidth == nWidth && other->nHeight == nHeight;
}

// Depth decides before colour: a colour texture with a 4-sample depth render buffer gives 4.
// Textures alone give 0.
int GLFrameBufferObject::SamplesCount() {
    if (GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT) == GL_RENDERBUFFER_EXT)
        return depthAttachment.pRenderBuffer->Samples();
    if (GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT) == GL_RENDERBUFFER_EXT)
        return colorAttachment.pRenderBuffer->Samples();
    return 0;
}

// Asks GL only while dynamic logging is on; otherwise true says nothing about completeness. The
// object must be bound for the check to pass.
bool GLFrameBufferObject::CheckCompleatness() {
    if (!g_bTurnOnDynamicLog) return true;
    GLLogger log(&g_GlobalLogger, "CheckCompleatness");
    const GLenum target = GetFBOTarget();
    if (target == 0) {
        // Asking GL about target 0 would only queue GL_INVALID_ENUM for the next reader.
        LOG_ERROR_MSG(log, "Target FBO is NULL");
        LOG_ERROR_MSG(log, "FrameBuffer is not complete");
        return false;
    }
    const GLenum status = gl.CheckFramebufferStatusEXT(target);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        LOG_ERROR_MSG(log, "FrameBuffer is not complete");
        return false;
    }
    return true;
}
