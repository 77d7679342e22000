// Plain value records and enumerations exchanged with effects compiled separately.
// Field order and widths are part of the binary interface; the assertions at the end
// pin them for x86-64 and 32-bit x86.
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

// Every record's size and every field's offset, x86-64 first, then 32-bit x86 (4-byte
// pointers, 4-byte alignment of int).
#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
#define GANTRY_RECORD_LAYOUT(x86_64, i386) (x86_64)
#else
#define GANTRY_RECORD_LAYOUT(x86_64, i386) (i386)
#endif
#define GANTRY_RECORD_SIZE(record, x86_64, i386)                                                             \
    static_assert(sizeof(record) == GANTRY_RECORD_LAYOUT(x86_64, i386), #record " size");
#define GANTRY_RECORD_AT(record, field, x86_64, i386)                                                        \
    static_assert(offsetof(record, field) == GANTRY_RECORD_LAYOUT(x86_64, i386), #record "::" #field " offset");

GANTRY_RECORD_SIZE(GLContext, 8, 4)
GANTRY_RECORD_AT(GLContext, cglContext, 0, 0)

GANTRY_RECORD_SIZE(TextureParams, 40, 36)
GANTRY_RECORD_AT(TextureParams, pTexture, 0, 0)
GANTRY_RECORD_AT(TextureParams, eFormat, 8, 4)
GANTRY_RECORD_AT(TextureParams, nWidth, 12, 8)
GANTRY_RECORD_AT(TextureParams, nHeight, 16, 12)
GANTRY_RECORD_AT(TextureParams, nRegionWidth, 20, 16)
GANTRY_RECORD_AT(TextureParams, nRegionHeight, 24, 20)
GANTRY_RECORD_AT(TextureParams, nRegionX, 28, 24)
GANTRY_RECORD_AT(TextureParams, nRegionY, 32, 28)
GANTRY_RECORD_AT(TextureParams, bCallerFlag1, 36, 32)
GANTRY_RECORD_AT(TextureParams, bCallerFlag2, 37, 33)

GANTRY_RECORD_SIZE(FrameParams, 40, 36)
GANTRY_RECORD_AT(FrameParams, pData, 0, 0)
GANTRY_RECORD_AT(FrameParams, nWidth, 8, 4)
GANTRY_RECORD_AT(FrameParams, nHeight, 12, 8)
GANTRY_RECORD_AT(FrameParams, nStride, 16, 12)
GANTRY_RECORD_AT(FrameParams, nReserved1, 20, 16)
GANTRY_RECORD_AT(FrameParams, nReserved2, 24, 20)
GANTRY_RECORD_AT(FrameParams, nReserved3, 28, 24)
GANTRY_RECORD_AT(FrameParams, eFormat, 32, 28)
GANTRY_RECORD_AT(FrameParams, bCallerFlag1, 36, 32)
GANTRY_RECORD_AT(FrameParams, bCallerFlag2, 37, 33)

GANTRY_RECORD_SIZE(GLShaderUniformInfo, 68, 68)
GANTRY_RECORD_AT(GLShaderUniformInfo, szName, 0, 0)
GANTRY_RECORD_AT(GLShaderUniformInfo, nType, 64, 64)

#undef GANTRY_RECORD_AT
#undef GANTRY_RECORD_SIZE
#undef GANTRY_RECORD_LAYOUT
#endif

#endif
