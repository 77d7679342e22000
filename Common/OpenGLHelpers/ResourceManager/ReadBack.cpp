// Read-back of managed textures into caller memory, interleaved or one plane per
// channel, and the resolve of a multisampled render target into its texture.
//
// The caller's buffer is described by the largest rectangle it takes and the distance
// between its rows; GL returns rows bottom-up, and a negative distance stores the
// bottom row lowest in memory. Nothing is read that would not fit that description.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/PixelFormatTable.h"
#include "Common/OpenGLHelpers/ResourceManager/RenderTargetBindings.h"

namespace {

// Where the rows of a read land in the caller's buffer.
struct RowLayout {
    int64_t nFirstRowOffset; // bytes from the caller's pointer to the bottom row
    int nRowLength;          // GL_PACK_ROW_LENGTH, in pixels; 0 for tightly packed rows
};

// False when the stride cannot hold `width` pixels of `bytes` bytes per row (rows
// would overlap and run past the buffer) or GL cannot take the row length.
bool MakeRowLayout(int stride, int rows, int width, int bytes, RowLayout& layout) {
    const int64_t distance = stride < 0 ? -static_cast<int64_t>(stride) : static_cast<int64_t>(stride);
    if (distance != 0 && distance < static_cast<int64_t>(width) * bytes) return false;
    if (distance / bytes > INT_MAX) return false;
    layout.nRowLength = static_cast<int>(distance / bytes);
    // A negative stride: the bottom row goes (rows - 1) rows down, the top row at the
    // caller's pointer; GL then writes upward with the positive distance.
    layout.nFirstRowOffset = stride < 0 ? static_cast<int64_t>(rows - 1) * stride : 0;
    return true;
}

// GL pads every packed row to the pack alignment. Where that would move rows off the
// caller's distance (rows of single bytes, for example) the read is made with an
// alignment of 1, and the context's own alignment is put back afterwards.
class PackAlignmentForRows {
public:
    explicit PackAlignmentForRows(int64_t rowBytes) {
        // GL's alignments are 1, 2, 4 and 8: rows of a multiple of 8 bytes fit every one,
        // so the context's need not be asked (a round trip on every read-back otherwise).
        if (rowBytes % 8 == 0) return;
        gl.GetIntegerv(GL_PACK_ALIGNMENT, &nSaved);
        bChanged = nSaved > 1 && rowBytes % nSaved != 0;
        if (bChanged) gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~PackAlignmentForRows() {
        if (bChanged) gl.PixelStorei(GL_PACK_ALIGNMENT, nSaved);
    }
    PackAlignmentForRows(const PackAlignmentForRows&) = delete;
    PackAlignmentForRows& operator=(const PackAlignmentForRows&) = delete;

private:
    GLint nSaved = 1;
    bool bChanged = false;
};

void* RowStart(void* data, const RowLayout& layout) {
    return static_cast<char*>(data) + layout.nFirstRowOffset;
}

// Reads the region's bottom-left `width` by `height` pixels in one form.
void ReadRegion(const TextureParams& texture, int width, int height, unsigned int format,
                const PixelTransfer& form, const RowLayout& layout, void* data) {
    const int rowPixels = layout.nRowLength != 0 ? layout.nRowLength : width;
    PackAlignmentForRows alignment(static_cast<int64_t>(rowPixels) * form.nBytes);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, layout.nRowLength);
    gl.ReadPixels(texture.nRegionX, texture.nRegionY, width, height, format, form.nType,
                  RowStart(data, layout));
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
}

bool HasReadableRegion(const TextureParams& texture, int width, int height) {
    return width > 0 && height > 0 && texture.nRegionWidth > 0 && texture.nRegionHeight > 0;
}

} // namespace

bool ResourceManagerGL::DumpTexture(IGLContext* context, const TextureParams& texture, int width, int height,
                                    int stride, void* data) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "DumpTexture");
    if (!holder || !IsKnownTexture(texture.pTexture, "DumpTexture")) return false;
    GLLogger log(&g_GlobalLogger, "DumpTexture");
    RefreshCaps(holder);
    if (!data || !HasReadableRegion(texture, width, height)) return false;

    ClearGLErrors();
    width = std::min(width, texture.nRegionWidth);
    height = std::min(height, texture.nRegionHeight);
    if (!SetTextureForRead(holder, &texture)) return false;

    const PixelFormatRow& row = PixelFormatInfo(static_cast<unsigned int>(texture.eFormat));
    const PixelTransfer& form = row.readBack;
    if (!form.Accepted()) return false;
    if (row.bNeedsHalfFloat && !ManagerCaps().bARB_half_float_vertex) {
        LOG_ERROR_MSG(log, "ARB_half_float_vertex is not supported, cannot dump data for PF_BGRA16");
        return false;
    }
    if (stride % form.nBytes != 0) return false;
    RowLayout layout;
    if (!MakeRowLayout(stride, height, width, form.nBytes, layout)) return false;

    // The read touches no pool: the texture is the caller's and the framebuffer it is read
    // through stays bound in the caller's context, current on this thread only. Other
    // threads need not wait for it.
    lock.Release();
    ReadRegion(texture, width, height, form.nFormat, form, layout, data);
    return holder->CheckGLErrors();
}

bool ResourceManagerGL::DumpTextureToPlanes(IGLContext* context, const TextureParams& texture, int width,
                                            int height, int stride, void* red, void* green, void* blue,
                                            void* alpha) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "DumpTextureToPlanes");
    if (!holder || !IsKnownTexture(texture.pTexture, "DumpTextureToPlanes")) return false;
    RefreshCaps(holder);
    if ((!red && !green && !blue && !alpha) || !HasReadableRegion(texture, width, height)) return false;

    ClearGLErrors();
    width = std::min(width, texture.nRegionWidth);
    height = std::min(height, texture.nRegionHeight);
    if (!SetTextureForRead(holder, &texture)) return false;

    const PixelTransfer& form = PixelFormatInfo(static_cast<unsigned int>(texture.eFormat)).plane;
    if (!form.Accepted()) return false;
    // A stride that is not a whole number of samples is taken as the next smaller one.
    RowLayout layout;
    if (!MakeRowLayout(stride, height, width, form.nBytes, layout)) return false;

    const struct {
        void* pData;
        unsigned int nChannel;
    } planes[] = {{red, GL_RED}, {green, GL_GREEN}, {blue, GL_BLUE}, {alpha, GL_ALPHA}};
    // As in DumpTexture, the reads need no manager lock.
    lock.Release();
    for (const auto& plane : planes) {
        if (plane.pData) ReadRegion(texture, width, height, plane.nChannel, form, layout, plane.pData);
    }
    return holder->CheckGLErrors();
}

bool ResourceManagerGL::DumpMultisampledRT(IGLContext* context, const TextureParams* texture) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "DumpMultisampledRT");
    if (!holder || !texture || !IsKnownTexture(texture->pTexture, "DumpMultisampledRT")) return false;
    ClearGLErrors();
    GLLogger log(&g_GlobalLogger, "DumpMultisampledRT", holder->GetContext());
    RefreshCaps(holder);
    // The resolve is a blit between separate read and draw bindings.
    if (!ManagerCaps().bEXT_framebuffer_multisample || !ManagerCaps().bEXT_framebuffer_blit || !texture ||
        !texture->pTexture || !texture->pTexture->isValid() || texture->nWidth <= 0 || texture->nHeight <= 0)
        return false;

    GLFrameBufferObject* draw = holder->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    GLFrameBufferObject* read = holder->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT);
    if (!draw) return false;

    // The framebuffer the resolve reads from: the read framebuffer when it is a
    // separate one of the texture's size, else a pooled one bound for reading.
    GLFrameBufferObject* source = nullptr;
    const bool separateRead = read && read != draw;
    if (separateRead && read->Width() == texture->nWidth && read->Height() == texture->nHeight) {
        FreeFBOAttachments(holder, read);
        source = read;
    } else {
        source = SwapFramebufferFor(holder, GL_READ_FRAMEBUFFER_EXT, separateRead ? read : nullptr, texture);
        if (!source) return false;
    }

    // The source takes over the draw framebuffer's colour (the multisampled render
    // buffer stays handed out, attached to the source now); the draw framebuffer
    // renders into the texture itself, without depth.
    const unsigned int colorType = draw->GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT);
    if (colorType == GL_TEXTURE_2D) {
        source->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, draw->GetAttachedTexture(GL_COLOR_ATTACHMENT0_EXT));
    } else if (colorType == GL_RENDERBUFFER_EXT) {
        GLRenderBufferImage* color = draw->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT);
        source->AttachRenderBuffer(GL_COLOR_ATTACHMENT0_EXT, color);
        // Replaced on the draw framebuffer below, it would be attached nowhere, yet in use.
        if (source->GetAttachedRenderBuffer(GL_COLOR_ATTACHMENT0_EXT) != color) return false;
    }

    const unsigned int depthType = draw->GetAttachmentType(GL_DEPTH_ATTACHMENT_EXT);
    GLRenderBufferImage* depthBuffer =
        depthType == GL_RENDERBUFFER_EXT ? draw->GetAttachedRenderBuffer(GL_DEPTH_ATTACHMENT_EXT) : nullptr;
    draw->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, texture->pTexture->getTextureID());
    if (depthType == GL_RENDERBUFFER_EXT)
        draw->AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, nullptr);
    else if (depthType == GL_TEXTURE_2D)
        draw->AttachTexture(GL_DEPTH_ATTACHMENT_EXT, 0);
    // Handed back once detached: the eviction pass that the hand-back runs may delete it.
    FreeRenderBuffer(depthBuffer);

    // The resolve itself touches no pool: both framebuffers stay bound in the caller's
    // context and what they hold is handed out. Other threads need not wait for it.
    const int width = draw->Width(), height = draw->Height();
    lock.Release();
    gl.BlitFramebufferEXT(0, 0, width, height, 0, 0, texture->nWidth, texture->nHeight, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    return holder->CheckGLErrors();
}
