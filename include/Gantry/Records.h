// Plain value records and enumerations exchanged with effects compiled separately.
// Field order and widths are part of the binary interface; the assertions at the end
// pin them for x86-64.
#ifndef GANTRY_RECORDS_H
#define GANTRY_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// The platform's context object; the same type as the platform library's CGLContextObj.
struct _CGLContextObject;

class IGLTexture2;

// Identity of one platform GL context; null stands for no context. Passed by value.
struct GLContext {
    struct _CGLContextObject* cglContext;
};

inline bool operator==(const GLContext& a, const GLContext& b) {
    return a.cglContext == b.cglContext;
}

inline bool operator!=(const GLContext& a, const GLContext& b) {
    return !(a == b);
}

// Ordered as the pointer's unsigned 64-bit value, so the null context is the smallest key.
inline bool operator<(const GLContext& a, const GLContext& b) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a.cglContext)) <
           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b.cglContext));
}

// Pixel layout of caller data and textures. The fixed underlying type makes every
// 32-bit value representable, so a caller's out-of-range value is well defined.
enum PixelFormat : int32_t {
    PF_BGRA8 = 0,
    PF_BGRA8_ALT = 1,
    PF_UNSUPPORTED_2 = 2,
    PF_BGRA32F = 3,
    PF_BGRA32F_ALT = 4,
    PF_UNSUPPORTED_5 = 5,
    PF_MONO8 = 6,
    PF_MONO32F = 7,
    PF_BGRA16 = 8,
    PF_BGRA16_ALT = 9
};

// A managed texture as the resource manager hands it out and takes it back.
struct TextureParams {
    IGLTexture2* pTexture;
    PixelFormat eFormat;
    int nWidth;
    int nHeight;
    int nRegionWidth;
    int nRegionHeight;
    int nRegionX;
    int nRegionY;
    bool bCallerFlag1;
    bool bCallerFlag2;
};

// A caller's frame for CreateTexture; the three reserved fields are never read.
struct FrameParams {
    void* pData;
    int nWidth;
    int nHeight;
    int nStride;
    int nReserved1;
    int nReserved2;
    int nReserved3;
    PixelFormat eFormat;
    bool bCallerFlag1;
    bool bCallerFlag2;
};

// One active uniform of a shader program.
struct GLShaderUniformInfo {
    char szName[64];
    uint32_t nType;
};

// Input primitive of a program with a geometry stage.
enum GLShader_PrimitiveType : int32_t {
    PT_NONE = 0,
    PT_POINTS = 1,
    PT_LINES = 2,
    PT_LINE_STRIP = 3,
    PT_LINES_ADJACENCY = 4,
    PT_TRIANGLES = 5,
    PT_TRIANGLE_STRIP = 6,
    PT_TRIANGLES_ADJACENCY = 7
};

static_assert(sizeof(PixelFormat) == 4 && sizeof(GLShader_PrimitiveType) == 4,
              "enumerations are 32 bits wide");

#if defined(__x86_64__)
static_assert(sizeof(GLContext) == 8, "GLContext is one machine word");

static_assert(sizeof(TextureParams) == 40, "TextureParams layout");
static_assert(offsetof(TextureParams, pTexture) == 0 && offsetof(TextureParams, eFormat) == 8 &&
                  offsetof(TextureParams, nWidth) == 12 && offsetof(TextureParams, nHeight) == 16 &&
                  offsetof(TextureParams, nRegionWidth) == 20 &&
                  offsetof(TextureParams, nRegionHeight) == 24 && offsetof(TextureParams, nRegionX) == 28 &&
                  offsetof(TextureParams, nRegionY) == 32 && offsetof(TextureParams, bCallerFlag1) == 36 &&
                  offsetof(TextureParams, bCallerFlag2) == 37,
              "TextureParams field offsets");

static_assert(sizeof(FrameParams) == 40, "FrameParams layout");
static_assert(offsetof(FrameParams, pData) == 0 && offsetof(FrameParams, nWidth) == 8 &&
                  offsetof(FrameParams, nHeight) == 12 && offsetof(FrameParams, nStride) == 16 &&
                  offsetof(FrameParams, nReserved1) == 20 && offsetof(FrameParams, nReserved2) == 24 &&
                  offsetof(FrameParams, nReserved3) == 28 && offsetof(FrameParams, eFormat) == 32 &&
                  offsetof(FrameParams, bCallerFlag1) == 36 && offsetof(FrameParams, bCallerFlag2) == 37,
              "FrameParams field offsets");

static_assert(sizeof(GLShaderUniformInfo) == 68 && offsetof(GLShaderUniformInfo, nType) == 64,
              "GLShaderUniformInfo layout");
#endif

#endif
