// Render targets: a managed texture (or a multisampled colour render buffer of its size)
// as the colour attachment of a pooled framebuffer bound on the caller's context,
// optionally with a depth render buffer; and the attachment of a texture for reading.
// Framebuffers and render buffers come from the pools and go back to them when they
// are replaced, so switching between targets of one size and kind makes no GL objects.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <climits>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/PixelFormatTable.h"
#include "Common/OpenGLHelpers/ResourceManager/RenderTargetBindings.h"

namespace {

// The formats whose framebuffers are floating point (the same rule CreateFBO follows).
bool IsFloatingPointFormat(PixelFormat format) {
    return PixelFormatInfo(static_cast<unsigned int>(format)).bFloat;
}

// A target the manager can attach: a valid texture (one with storage) of a positive size.
bool IsUsableTarget(const TextureParams& target) {
    return target.pTexture && target.pTexture->isValid() && target.nWidth > 0 && target.nHeight > 0;
}

// The render buffer at an attachment whose kind (GetAttachmentType) was read already.
GLRenderBufferImage* AttachedRenderBuffer(GLFrameBufferObject* fbo, unsigned int attachment,
                                          unsigned int type) {
    return type == GL_RENDERBUFFER_EXT ? fbo->GetAttachedRenderBuffer(attachment) : nullptr;
}

} // namespace

void UnbindFramebufferEverywhere(GLContextHolder* holder, GLFrameBufferObject* fbo) {
    if (!holder || !fbo) return;
    if (holder->bEXT_framebuffer_blit) {
        if (holder->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT) == fbo)
            holder->BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, nullptr);
        if (holder->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT) == fbo)
            holder->BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, nullptr);
    } else if (holder->GetFramebuffer(GL_FRAMEBUFFER_EXT) == fbo) {
        holder->BindFramebuffer(GL_FRAMEBUFFER_EXT, nullptr);
    }
}

unsigned int ResourceManagerGL::GetFBOWriteTarget() {
    return ManagerCaps().bEXT_framebuffer_blit ? GL_DRAW_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT;
}

unsigned int ResourceManagerGL::GetFBOReadTarget() {
    return ManagerCaps().bEXT_framebuffer_blit ? GL_READ_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT;
}

void ResourceManagerGL::SwapFramebuffer(GLContextHolder* holder, unsigned int binding,
                                        GLFrameBufferObject* previous, GLFrameBufferObject* replacement) {
    if (previous) FreeFBOAttachments(holder, previous);
    holder->BindFramebuffer(binding, replacement);
    UnbindFramebufferEverywhere(holder, previous);
    FreeFBO(holder, previous);
}

GLFrameBufferObject* ResourceManagerGL::SwapFramebufferFor(GLContextHolder* holder, unsigned int binding,
                                                           GLFrameBufferObject* previous,
                                                           const TextureParams* target) {
    // Detached first: the render buffers it gives back may serve the new framebuffer's
    // creation, or be cleared by its retry.
    if (previous) FreeFBOAttachments(holder, previous);
    GLFrameBufferObject* replacement =
        target ? CreateFBO(holder, target->nWidth, target->nHeight, target->eFormat) : nullptr;
    SwapFramebuffer(holder, binding, previous, replacement);
    return replacement;
}

bool ResourceManagerGL::SetRenderTarget(IGLContext* context, const TextureParams* target,
                                        unsigned long samples, bool depth, bool readBinding) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "SetRenderTarget");
    if (!holder || (target && !IsKnownTexture(target->pTexture, "SetRenderTarget"))) return false;
    ClearGLErrors();
    GLLogger log(&g_GlobalLogger, "SetRenderTarget", holder->GetContext());
    RefreshCaps(holder);

    if (samples > 0 && !ManagerCaps().bEXT_framebuffer_multisample) return false;
    // Refused before anything changes: a sample count GL cannot take, a target without
    // a texture to attach or without a size.
    if (samples > static_cast<unsigned long>(INT_MAX) || (target && !IsUsableTarget(*target))) return false;
    const int sampleCount = static_cast<int>(samples);
    // Render buffers the context cannot make (more samples than GL_MAX_SAMPLES, a
    // driver without multisampling) are refused here, before any binding changes.
    if (target && sampleCount > 0 &&
        !IsWithinLimits(holder, "Multisampled render target", target->nWidth, target->nHeight, sampleCount,
                        GL_MAX_RENDERBUFFER_SIZE_EXT))
        return false;

    GLFrameBufferObject* fbo = ChooseTargetFramebuffer(holder, target, readBinding);
    if (!target) return CheckGLErrors();
    if (!fbo || !AttachTargetColor(holder, fbo, *target, sampleCount) ||
        !AttachTargetDepth(holder, fbo, *target, depth, sampleCount))
        return false;

    if (!fbo->CheckCompleatness()) return false;
    if (depth) gl.Clear(GL_DEPTH_BUFFER_BIT);
    return CheckGLErrors();
}

GLFrameBufferObject* ResourceManagerGL::ChooseTargetFramebuffer(GLContextHolder* holder,
                                                                const TextureParams* target,
                                                                bool readBinding) {
    // The binding whose framebuffer is set, and the binding a replacement goes to. For
    // reading, the framebuffer bound for drawing serves both: a replacement is bound on
    // both, so that the one it replaces is bound nowhere once it is back in its pool.
    unsigned int binding = GetFBOWriteTarget();
    unsigned int replacementBinding = binding;
    if (readBinding) {
        binding = GetFBOReadTarget();
        replacementBinding = GL_FRAMEBUFFER_EXT;
        GLFrameBufferObject* read = holder->GetFramebuffer(GetFBOReadTarget());
        GLFrameBufferObject* draw = holder->GetFramebuffer(GetFBOWriteTarget());
        if (read != draw) SwapFramebuffer(holder, GL_READ_FRAMEBUFFER_EXT, read, draw);
    }
    GLFrameBufferObject* fbo = holder->GetFramebuffer(binding);
    const bool keep = target && fbo && fbo->Width() == target->nWidth && fbo->Height() == target->nHeight &&
                      fbo->isFloat() == IsFloatingPointFormat(target->eFormat);
    if (keep) return fbo;
    SwapFramebufferFor(holder, replacementBinding, fbo, target);
    return holder->GetFramebuffer(binding);
}

// A replaced render buffer goes back to its pool only once it is detached: the eviction
// pass that the hand-back runs may delete it. Each attachment's kind is read once: an
// unchanged target is the common call and does nothing else.
bool ResourceManagerGL::AttachTargetColor(GLContextHolder* holder, GLFrameBufferObject* fbo,
                                          const TextureParams& target, int samples) {
    const unsigned int colorType = fbo->GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT);
    GLRenderBufferImage* color = AttachedRenderBuffer(fbo, GL_COLOR_ATTACHMENT0_EXT, colorType);
    if (samples == 0) {
        const unsigned int textureName = target.pTexture->getTextureID();
        if (colorType != GL_TEXTURE_2D || fbo->GetAttachedTexture(GL_COLOR_ATTACHMENT0_EXT) != textureName)
            fbo->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, textureName);
        if (color) FreeRenderBuffer(color);
        return true;
    }
    // A float target keeps its range through the resolve: its render buffer has the
    // texture's own precision, which needs float render buffers.
    const bool isFloat = IsFloatingPointFormat(target.eFormat);
    const unsigned int internalFormat = isFloat ? target.pTexture->InternalFormat() : GL_RGBA;
    if (!color || color->Samples() != samples || color->InternalFormat() != internalFormat) {
        if (isFloat && !IsExtensionSupported("GL_ARB_texture_float")) {
            GLLogger log(&g_GlobalLogger, "AttachTargetColor");
            LOG_ERROR_MSG(log,
                          "Multisampled float render buffers are not supported, cannot render %d samples "
                          "into a float target",
                          samples);
            return false;
        }
        return ReplaceRenderBuffer(holder, fbo, GL_COLOR_ATTACHMENT0_EXT, internalFormat, target, samples,
                                   color);
    }
    return true;
}

bool ResourceManagerGL::AttachTargetDepth(GLContextHolder* holder, GLFrameBufferObject* fbo,
                                          const TextureParams& target, bool depth, int samples) {
    const unsigned int depthType = fbo->GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT);
    GLRenderBufferImage* depthBuffer = AttachedRenderBuffer(fbo, GL_DEPTH_ATTACHMENT_EXT, depthType);
    if (!depth) {
        if (depthBuffer) {
            fbo->AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, nullptr);
            FreeRenderBuffer(depthBuffer);
        } else if (depthType == GL_TEXTURE_2D) {
            fbo->AttachTexture(GL_DEPTH_ATTACHMENT_EXT, 0);
        }
    } else if (!depthBuffer || depthBuffer->Samples() != samples) {
        return ReplaceRenderBuffer(holder, fbo, GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT, target, samples,
                                   depthBuffer);
    }
    return true;
}

bool ResourceManagerGL::ReplaceRenderBuffer(GLContextHolder* holder, GLFrameBufferObject* fbo,
                                            unsigned int attachment, unsigned int internalFormat,
                                            const TextureParams& target, int samples,
                                            GLRenderBufferImage* previous) {
    GLRenderBufferImage* replacement =
        CreateRenderBufferImage(holder, internalFormat, target.nWidth, target.nHeight, samples);
    if (!replacement) return false;
    fbo->AttachRenderBuffer(attachment, replacement);
    if (fbo->GetAttachedRenderBuffer(attachment) != replacement) {
        // It did not take: attached nowhere, it goes straight back.
        FreeRenderBuffer(replacement);
        return false;
    }
    FreeRenderBuffer(previous);
    return true;
}

bool ResourceManagerGL::SetTextureForRead(GLContextHolder* holder, const TextureParams* texture) {
    if (!holder || !texture || !IsUsableTarget(*texture)) return false;
    ClearGLErrors();
    const unsigned int readTarget = GetFBOReadTarget();
    GLFrameBufferObject* fbo = holder->GetFramebuffer(readTarget);
    if (fbo && fbo->Width() == texture->nWidth && fbo->Height() == texture->nHeight) {
        FreeFBOAttachments(holder, fbo);
    } else {
        fbo = SwapFramebufferFor(holder, readTarget, fbo, texture);
        if (!fbo) return false;
    }
    fbo->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture->pTexture->getTextureID());
    return CheckGLErrors();
}
