#include "Common/OpenGLHelpers/GLTexture.h"

#include <Gantry/Identities.h>

#include <climits>
#include <cstdint>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLPixelStore.h"
#include "Common/OpenGLHelpers/PixelFormatTable.h"
#include "Gantry/InterfaceTable.h"

namespace {

bool IsFloatInternalFormat(unsigned int internalFormat) {
    return internalFormat == GL_ALPHA32F_ARB || internalFormat == GL_RGBA32F_ARB ||
           internalFormat == GL_ALPHA16F_ARB || internalFormat == GL_RGBA16F_ARB;
}

// The filters and wrap modes the wrapper sets.
bool IsFilter(int filter) {
    return filter == GL_NEAREST || filter == GL_LINEAR;
}

bool IsWrapMode(int wrapping) {
    return wrapping == GL_REPEAT || wrapping == GL_CLAMP_TO_EDGE;
}

} // namespace

GLTexture::GLTexture()
    : nInternalFormat(0), nWidth(0), nHeight(0), nStage(-1), nFilter(0), nWrapping(0), bExternal(false),
      nSavedMagFilter(0), nSavedMinFilter(0), nSavedWrapS(0), nSavedWrapT(0) {}

GLTexture::~GLTexture() {}

HRESULT GLTexture::QueryInterface(const _GUID& iid, void** out) {
    return AnswerFromInterfaceTable(static_cast<IGLTexture2*>(this), {&IID_GLTexture, &IID_GLTexture2}, iid,
                                    out);
}

unsigned long GLTexture::AddRef() {
    return 1;
}

unsigned long GLTexture::Release() {
    return 1;
}

bool GLTexture::Init(GLContextHolder* holder, unsigned int internalFormat, int width, int height) {
    if (!GLResource::Init(holder)) {
        bInitCalled = true;
        return false;
    }
    gl.GenTextures(1, &nID);
    nStage = pHolder->GetUnusedTextureStage();
    pHolder->BindTexture(nID, nStage);
    // Storage calls act on whatever is bound on the active unit: if the bind did not take
    // (holder not valid, no units), they would overwrite a texture that is not ours.
    if (!IsBoundOnStage()) {
        bInitCalled = true;
        return false;
    }

    const GLenum type = IsFloatInternalFormat(internalFormat) ? GL_FLOAT : GL_UNSIGNED_INT_8_8_8_8_REV;
    // These reads happen whatever the dynamic-log switch says: an out-of-memory error is
    // how the manager learns that it must clear its cache and try again. An error that
    // was already pending cannot be told apart from one of the allocation, so it does
    // not count against it.
    const bool errorPending = gl.GetError() != GL_NO_ERROR;
    gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_BGRA, type,
                  nullptr);
    const bool allocationFailed = !errorPending && gl.GetError() != GL_NO_ERROR;

    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    nInternalFormat = internalFormat;
    nWidth = width;
    nHeight = height;
    nFilter = GL_NEAREST;
    nWrapping = GL_CLAMP_TO_EDGE;
    bExternal = false;

    bInitCalled = true;
    if (allocationFailed) return false;
    return CheckErrors();
}

bool GLTexture::InitExternal(GLContextHolder* holder, unsigned int textureName) {
    if (!GLResource::Init(holder)) return false;
    nID = textureName;

    // Take the unit the host (through the holder) already has it on; the last one wins.
    bool found = false;
    for (int unit = 0; unit < pHolder->GetNumTextureStages(); ++unit) {
        if (pHolder->GetActiveTextureId(unit) == textureName) {
            pHolder->SetActiveTextureStage(unit);
            nStage = unit;
            found = true;
        }
    }
    if (!found) {
        nStage = pHolder->GetUnusedTextureStage();
        pHolder->BindTexture(textureName, nStage);
    }
    // The reads below, and the restore in Free, act on the texture of the active unit.
    if (!IsBoundOnStage()) {
        nID = 0;
        return false;
    }

    GLint value = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    nWidth = value;
    value = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
    nHeight = value;
    value = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    nInternalFormat = static_cast<unsigned int>(value);

    nSavedMagFilter = nSavedMinFilter = nSavedWrapS = nSavedWrapT = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &nSavedMagFilter);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nSavedMinFilter);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &nSavedWrapS);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &nSavedWrapT);

    // The cache holds a value only where GL holds it for both parameters: a host's
    // texture with GL's default filters (mipmapped minification, linear magnification)
    // must still get both set by SetFilter(GL_LINEAR). 0 matches no accepted value.
    nFilter = nSavedMinFilter == nSavedMagFilter ? static_cast<unsigned int>(nSavedMagFilter) : 0;
    nWrapping = nSavedWrapS == nSavedWrapT ? static_cast<unsigned int>(nSavedWrapS) : 0;
    bExternal = true;
    return CheckErrors();
}

int GLTexture::Bind() {
    if (nID == 0 || !pHolder) return -1;
    if (pHolder->GetActiveTextureId(nStage) == nID) return nStage;
    nStage = pHolder->GetUnusedTextureStage();
    pHolder->BindTexture(nID, nStage);
    return nStage;
}

// An unchanged filter or wrap mode makes no GL call and needs no check.
bool GLTexture::SetFilter(int filter) {
    if (nID != 0 && pHolder && IsFilter(filter) && static_cast<unsigned int>(filter) == nFilter) return true;
    return InItsContext("SetFilter") && ApplyFilter(filter);
}

bool GLTexture::SetWrapping(int wrapping) {
    if (nID != 0 && pHolder && IsWrapMode(wrapping) && static_cast<unsigned int>(wrapping) == nWrapping)
        return true;
    return InItsContext("SetWrapping") && ApplyWrapping(wrapping);
}

bool GLTexture::SetData(PixelFormat format, void* data, int rowBytes) {
    return InItsContext("SetData") && Upload(format, data, rowBytes);
}

bool GLTexture::ApplyFilter(int filter) {
    if (nID == 0 || !pHolder || !IsFilter(filter)) return false;
    if (static_cast<unsigned int>(filter) == nFilter) return true;
    pHolder->SetActiveTextureStage(Bind());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    nFilter = static_cast<unsigned int>(filter);
    return true;
}

bool GLTexture::ApplyWrapping(int wrapping) {
    if (nID == 0 || !pHolder || !IsWrapMode(wrapping)) return false;
    if (static_cast<unsigned int>(wrapping) == nWrapping) return true;
    pHolder->SetActiveTextureStage(Bind());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapping);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapping);
    nWrapping = static_cast<unsigned int>(wrapping);
    return true;
}

bool GLTexture::Upload(PixelFormat format, void* data, int rowBytes) {
    GLLogger log(&g_GlobalLogger, "SetData");
    if (nID == 0 || !pHolder) return false;
    pHolder->SetActiveTextureStage(Bind());

    const PixelFormatRow& row = PixelFormatInfo(static_cast<unsigned int>(format));
    const PixelTransfer& upload = row.upload;
    if (!upload.Accepted()) return false;
    if (row.bNeedsHalfFloat && !Caps().bARB_half_float_vertex) {
        LOG_ERROR_MSG(log, "ARB_half_float_vertex is not supported, cannot set data for PF_BGRA16");
        return false;
    }

    // Row arithmetic in 64 bits: a stride of INT_MIN or a tall image must not wrap.
    int64_t stride = rowBytes;
    if (stride == 0) stride = static_cast<int64_t>(upload.nBytes) * nWidth;

    // With a pixel-unpack buffer bound, data is an offset into that buffer; otherwise it
    // must point at the caller's pixels.
    const bool unpackBufferBound =
        Caps().bARB_pixel_buffer_object && pHolder->GetCurrentBuffer(GL_PIXEL_UNPACK_BUFFER_ARB) != nullptr;
    if (!data && !unpackBufferBound) return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(data);
    if (stride < 0) {
        // Rows lie at decreasing addresses from data: the caller's last row is row 0.
        stride = -stride;
        const uint64_t back =
            static_cast<uint64_t>(nHeight > 1 ? nHeight - 1 : 0) * static_cast<uint64_t>(stride);
        if (back > start) return false;
        start -= static_cast<uintptr_t>(back);
    }
    const int64_t rowLength = stride / upload.nBytes;
    if (rowLength > INT_MAX) return false;

    {
        // GL must walk exactly the caller's rows, whatever alignment or skips the context
        // has (a one-byte format of odd width is not 4-aligned); the context's own
        // values come back afterwards.
        const GLPixelStore rows(GLPixelStore::kUnpack, static_cast<GLint>(rowLength));
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, nWidth, nHeight, upload.nFormat, upload.nType,
                         reinterpret_cast<const void*>(start));
    }
    return CheckErrors();
}

unsigned int GLTexture::InternalFormat() {
    return nInternalFormat;
}

int GLTexture::Width() {
    return nWidth;
}

int GLTexture::Height() {
    return nHeight;
}

bool GLTexture::isValid() {
    return nID != 0 && pHolder != nullptr;
}

unsigned int GLTexture::getTextureID() {
    return nID;
}

int GLTexture::GetDepthSize() {
    switch (nInternalFormat) {
    case GL_RGBA8:
        return 4;
    case GL_RGBA16F_ARB:
        return 8;
    case GL_RGBA32F_ARB:
        return 16;
    case GL_ALPHA8:
        return 1;
    case GL_ALPHA16F_ARB:
        return 2;
    case GL_ALPHA32F_ARB:
        return 4;
    default:
        return 0;
    }
}

unsigned int GLTexture::GetUsingMemorySize() {
    // 64-bit product: a 16384 x 16384 float texture is 4 GiB, past the 32-bit range.
    if (nWidth <= 0 || nHeight <= 0) return 0;
    const uint64_t kib = static_cast<uint64_t>(GetDepthSize()) * static_cast<uint64_t>(nWidth) *
                         static_cast<uint64_t>(nHeight) / 1024u;
    return kib > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(kib);
}

bool GLTexture::Free() {
    if (nID == 0) return true;
    if (pHolder) {
        if (bExternal) {
            // The host's texture goes back as it was found and stays alive.
            pHolder->SetActiveTextureStage(Bind());
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nSavedMinFilter);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nSavedMagFilter);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, nSavedWrapS);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, nSavedWrapT);
            ReleaseUnit();
        } else {
            ReleaseUnit();
            // GL unbinds a deleted texture from every unit; so does the holder's shadow,
            // or a texture that reuses the name would skip its bind.
            pHolder->DeleteTexture(nID);
        }
    }
    nID = 0;
    pHolder = nullptr;
    return true;
}

bool GLTexture::IsBoundOnStage() const {
    return nStage >= 0 && pHolder->GetActiveTextureId(nStage) == nID;
}

void GLTexture::ReleaseUnit() {
    if (IsBoundOnStage()) pHolder->BindTexture(0, nStage);
}
