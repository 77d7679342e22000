// GLContextHolder: construction, the IGLContext slots that are not binds, the
// parameter cache and the blend setters.
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"

#include <GantryPlatform/CGL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

float ClampUnit(float v) {
    // NaN fails both tests and becomes 0 like any value below the range.
    if (v > 1.f) return 1.f;
    return v >= 0.f ? v : 0.f;
}

bool FloatsAgree(float a, float b) {
    // The difference is relative for large values and nearly absolute around zero, because the
    // added 1 keeps the divisor from vanishing. 1000 and 1000.1 give about 0.00005 and agree; 1000
    // and 1001 give about 0.0005 and do not. A NaN never agrees.
    return std::fabs(a - b) / (std::fabs(a) + std::fabs(b) + 1.f) < 0.0001f;
}

// Most values GL writes for one parameter: 16 for a matrix, and the lists of formats
// as many as their count says.
size_t ValuesOf(GLenum pname) {
    // The format lists have no fixed length, so their length is asked from GL through a second
    // parameter.
    GLenum countName = 0;
    switch (pname) {
    case GL_COMPRESSED_TEXTURE_FORMATS:
        countName = GL_NUM_COMPRESSED_TEXTURE_FORMATS;
        break;
    case GL_PROGRAM_BINARY_FORMATS:
        countName = GL_NUM_PROGRAM_BINARY_FORMATS;
        break;
    case GL_SHADER_BINARY_FORMATS:
        countName = GL_NUM_SHADER_BINARY_FORMATS;
        break;
    default:
        return 16;
    }
    // Starts at 0, so a count GL does not answer falls back to 16 values.
    GLint listed = 0;
    gl.GetIntegerv(countName, &listed);
    return listed > 16 ? static_cast<size_t>(listed) : 16;
}

// GL writes every value of a parameter: it reads into a buffer of that size, and the
// caller gets at most count of them.
template <class T, class Read> void ReadUncached(GLenum pname, T* values, unsigned int count, Read read) {
    // Sixteen values fit on the stack; the vector is filled only for a longer format list.
    T local[16] = {};
    std::vector<T> list;
    T* buffer = local;
    const size_t size = ValuesOf(pname);
    if (size > 16) {
        list.resize(size);
        buffer = list.data();
    }
    // Values GL leaves unwritten (an unknown parameter) stay the caller's.
    const size_t n = std::min<size_t>(count, size);
    std::copy(values, values + n, buffer);
    // GL may write more than the caller has room for. With count 2 and a parameter of four values,
    // all four land in the buffer and two are copied back.
    read(pname, buffer);
    std::copy(buffer, buffer + n, values);
}

} // namespace

// The position here is also the index into paramCache, so kCachedParamCount must match the number
// of rows. A size may not exceed 4, the room in GLCachedParam and in the logging checks.
const GLContextHolder::CachedParamInfo GLContextHolder::m_vCachebleParamsList[kCachedParamCount] = {
    {GL_MAX_SAMPLES_EXT, 1},      {GL_BLEND_COLOR, 4},     {GL_BLEND_EQUATION_RGB, 1},
    {GL_BLEND_EQUATION_ALPHA, 1}, {GL_BLEND_SRC_RGB, 1},   {GL_BLEND_SRC_ALPHA, 1},
    {GL_BLEND_DST_RGB, 1},        {GL_BLEND_DST_ALPHA, 1},
};

// A new holder is not valid, so the checked calls refuse until that changes. Every binding starts
// unknown, because null pointers alone would look like a known empty binding.
GLContextHolder::GLContextHolder()
    : context{nullptr}, bValid(false), idxBlendColor(-1), idxBlendEquationRGB(-1), idxBlendEquationAlpha(-1),
      idxBlendSrcRGB(-1), idxBlendSrcAlpha(-1), idxBlendDstRGB(-1), idxBlendDstAlpha(-1),
      nMaxTextureStageCount(0), nActiveTextureStage(0), nTextureBindCounter(0), pFramebuffer(nullptr),
      pDrawFramebuffer(nullptr), pReadFramebuffer(nullptr), pSamplesPassedQuery(nullptr),
      pTimeElapsedQuery(nullptr), pCurrentShader(nullptr), pArrayBuffer(nullptr),
      pElementArrayBuffer(nullptr), pPixelPackBuffer(nullptr), pPixelUnpackBuffer(nullptr), nRenderbuffer(0),
      nUnknownBindings(kUnknownAll), nTotalVideoMemory(-1), bExternal(false), bInitializeCalled(false),
      bStatesSaved(false) {}

// The context and the shadowed wrappers belong to others.
GLContextHolder::~GLContextHolder() {}

// The output pointer is not written, so a caller must test the result before using it.
HRESULT GLContextHolder::QueryInterface(const _GUID&, void**) {
    return E_FAIL;
}

unsigned long GLContextHolder::AddRef() {
    return 1;
}

// Never deletes the holder, whatever the number of calls; its lifetime is the resource manager's
// affair.
unsigned long GLContextHolder::Release() {
    return 1;
}

GLContext* GLContextHolder::Context() {
    return &context;
}

bool GLContextHolder::MakeCurrent() {
    CGLSetCurrentContext(context.cglContext);
    return true;
}

// The holder is itself the extension record, so callers see the same flags that the binds test.
ARBHelperFields* GLContextHolder::ARB() {
    return this;
}

// Only stores the context: it neither makes it current nor changes bValid. On a null context the
// earlier one is kept.
bool GLContextHolder::Attach(const GLContext& ctx) {
    if (!ctx.cglContext) return false;
    context = ctx;
    return true;
}

unsigned int GLContextHolder::GetParamSize(unsigned int pname) {
    const int i = CachedParamIndex(pname);
    return i < 0 ? 0 : m_vCachebleParamsList[i].size;
}

int GLContextHolder::CachedParamIndex(unsigned int pname) {
    for (int i = 0; i < kCachedParamCount; ++i)
        if (m_vCachebleParamsList[i].pname == pname) return i;
    return -1;
}

// Empties both forms of every entry, so the next read of each parameter goes to GL, and looks up
// the positions the blend setters write to.
void GLContextHolder::ResetParamCache() {
    for (GLCachedParam& entry : paramCache)
        entry = GLCachedParam();
    // An index of -1 tells the setters that there is no entry to update.
    idxBlendColor = idxBlendEquationRGB = idxBlendEquationAlpha = -1;
    idxBlendSrcRGB = idxBlendSrcAlpha = idxBlendDstRGB = idxBlendDstAlpha = -1;
    idxBlendColor = CachedParamIndex(GL_BLEND_COLOR);
    idxBlendEquationRGB = CachedParamIndex(GL_BLEND_EQUATION_RGB);
    idxBlendEquationAlpha = CachedParamIndex(GL_BLEND_EQUATION_ALPHA);
    idxBlendSrcRGB = CachedParamIndex(GL_BLEND_SRC_RGB);
    idxBlendSrcAlpha = CachedParamIndex(GL_BLEND_SRC_ALPHA);
    idxBlendDstRGB = CachedParamIndex(GL_BLEND_DST_RGB);
    idxBlendDstAlpha = CachedParamIndex(GL_BLEND_DST_ALPHA);
}

GLCachedParam GLContextHolder::GetCachedParam(int index) const {
    if (index < 0 || index >= kCachedParamCount) return GLCachedParam();
    return paramCache[index];
}

// Parameters outside the table are read from GL on each call; those in it reach GL once and are
// then answered from paramCache, which the blend setters keep up to date.
bool GLContextHolder::GetIntegerv(unsigned int pname, int* values, unsigned int count) {
    if (!bValid || !values || count == 0 || !CheckContextIsCurrent(this, "GetIntegerv")) return false;
    GLLogger log(&g_GlobalLogger, "GetIntegerv");
    ClearGLErrors();
    const int i = CachedParamIndex(pname);
    if (i < 0) {
        ReadUncached(pname, values, count, gl.GetIntegerv);
        return CheckGLErrors();
    }
    GLCachedParam& entry = paramCache[i];
    if (!entry.bIntValid) {
        gl.GetIntegerv(pname, entry.intValues);
        entry.bIntValid = true;
    }
    const unsigned int size = m_vCachebleParamsList[i].size;
    // The check only logs: on a disagreement the caller still gets the cached value.
    if (g_bTurnOnDynamicLog) {
        GLint actual[4] = {0, 0, 0, 0};
        gl.GetIntegerv(pname, actual);
        for (unsigned int k = 0; k < size; ++k)
            if (actual[k] != entry.intValues[k])
                LOG_WARNING_MSG(log,
                                "ERROR: (%d) == (%d) // This is really bad news. It means that GL "
                                "state was changed and we didn't catch this moment.",
                                actual[k], entry.intValues[k]);
    }
    // Both limits count: GL_BLEND_COLOR with count 2 gives two values, and with count 10 gives
    // four and leaves the other six untouched.
    for (unsigned int k = 0; k < size && k < count; ++k)
        values[k] = entry.intValues[k];
    return CheckGLErrors();
}

// Works like GetIntegerv but fills its own half of the entry. The forms cannot be cast into each
// other, since GL scales colours when it returns them as integers.
bool GLContextHolder::GetFloatv(unsigned int pname, float* values, unsigned int count) {
    if (!bValid || !values || count == 0 || !CheckContextIsCurrent(this, "GetFloatv")) return false;
    GLLogger log(&g_GlobalLogger, "GetFloatv");
    ClearGLErrors();
    const int i = CachedParamIndex(pname);
    if (i < 0) {
        ReadUncached(pname, values, count, gl.GetFloatv);
        return CheckGLErrors();
    }
    GLCachedParam& entry = paramCache[i];
    if (!entry.bFloatValid) {
        gl.GetFloatv(pname, entry.floatValues);
        entry.bFloatValid = true;
    }
    const unsigned int size = m_vCachebleParamsList[i].size;
    // Compared with a tolerance, as GL may return a slightly rounded float.
    if (g_bTurnOnDynamicLog) {
        GLfloat actual[4] = {0.f, 0.f, 0.f, 0.f};
        gl.GetFloatv(pname, actual);
        for (unsigned int k = 0; k < size; ++k)
            if (!FloatsAgree(actual[k], entry.floatValues[k]))
                LOG_WARNING_MSG(log, "ERROR: This is really bad news. It means that GL state was "
                                     "changed and we didn't catch this moment.");
    }
    for (unsigned int k = 0; k < size && k < count; ++k)
        values[k] = entry.floatValues[k];
    return CheckGLErrors();
}

// Capabilities have no shadow, so each call reaches GL, repeated ones too.
bool GLContextHolder::Enable(unsigned int capability) {
    if (!bValid || !CheckContextIsCurrent(this, "Enable")) return false;
    gl.Enable(capability);
    return true;
}

bool GLContextHolder::Disable(unsigned int capability) {
    if (!bValid || !CheckContextIsCurrent(this, "Disable")) return false;
    gl.Disable(capability);
    return true;
}

bool GLContextHolder::BlendColor(float red, float green, float blue, float alpha) {
    if (!bValid || !CheckContextIsCurrent(this, "BlendColor")) return false;
    ClearGLErrors();
    const float rgba[4] = {ClampUnit(red), ClampUnit(green), ClampUnit(blue), ClampUnit(alpha)};
    gl.BlendColorEXT(rgba[0], rgba[1], rgba[2], rgba[3]);
    // The index is -1 until ResetParamCache has run; the colour then goes to GL only.
    if (idxBlendColor != -1) {
        GLCachedParam& entry = paramCache[idxBlendColor];
        for (int k = 0; k < 4; ++k)
            entry.floatValues[k] = rgba[k];
        entry.bFloatValid = true;
    }
    return CheckGLErrors();
}

// Writes the first integer only, so it suits parameters of one value, which the blend equations
// and factors are.
void GLContextHolder::StoreCachedInt(int index, int value) {
    if (index == -1) return;
    paramCache[index].intValues[0] = value;
    paramCache[index].bIntValid = true;
}

bool GLContextHolder::BlendEquationSeparate(unsigned int modeRGB, unsigned int modeAlpha) {
    if (!bValid || !CheckContextIsCurrent(this, "BlendEquationSeparate")) return false;
    ClearGLErrors();
    gl.BlendEquationSeparateEXT(modeRGB, modeAlpha);
    StoreCachedInt(idxBlendEquationRGB, static_cast<int>(modeRGB));
    StoreCachedInt(idxBlendEquationAlpha, static_cast<int>(modeAlpha));
    return CheckGLErrors();
}

// The arguments pair source and destination for colour, then for alpha, while the cache has one
// entry per factor. Keep each argument with its own index when changing either order.
bool GLContextHolder::BlendFuncSeparate(unsigned int srcRGB, unsigned int dstRGB, unsigned int srcAlpha,
                                        unsigned int dstAlpha) {
    if (!bValid || !CheckContextIsCurrent(this, "BlendFuncSeparate")) return false;
    ClearGLErrors();
    gl.BlendFuncSeparateEXT(srcRGB, dstRGB, srcAlpha, dstAlpha);
    StoreCachedInt(idxBlendSrcRGB, static_cast<int>(srcRGB));
    StoreCachedInt(idxBlendDstRGB, static_cast<int>(dstRGB));
    StoreCachedInt(idxBlendSrcAlpha, static_cast<int>(srcAlpha));
    StoreCachedInt(idxBlendDstAlpha, static_cast<int>(dstAlpha));
    return CheckGLErrors();
}
