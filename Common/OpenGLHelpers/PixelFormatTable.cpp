/*
 * Describes, in one constant row per PixelFormat value, how pixels of that format are stored,
 * uploaded and read back. The rows are built at compile time from shared transfer descriptions and
 * are never modified. Callers look a row up by number, and GLTexture::Upload takes its GL format,
 * type and bytes per pixel from it.
 */
#include "Common/OpenGLHelpers/PixelFormatTable.h"

#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

// Any count other than 32 or 16, including the 0 of some rows, gives GL_RGBA8.
constexpr unsigned int StorageForBits(int bits) {
    return bits == 32 ? GL_RGBA32F_ARB : bits == 16 ? GL_RGBA16F_ARB : GL_RGBA8;
}

// Upload divides the stride by nBytes, so this zero entry must keep failing Accepted(), which is
// tested first.
constexpr PixelTransfer kNone{0, 0, 0};
constexpr PixelTransfer kBGRA8{GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
constexpr PixelTransfer kBGRA32F{GL_BGRA, GL_FLOAT, 16};
// Four channels of two bytes make 8, so a tightly packed row of 100 pixels takes 800 bytes.
constexpr PixelTransfer kBGRA16{GL_BGRA, GL_HALF_FLOAT_ARB, 8};
// One-channel formats go up into red and come back from alpha.
constexpr PixelTransfer kRed8{GL_RED, GL_UNSIGNED_BYTE, 1};
constexpr PixelTransfer kRed32F{GL_RED, GL_FLOAT, 4};
constexpr PixelTransfer kAlpha8{GL_ALPHA, GL_UNSIGNED_BYTE, 1};
constexpr PixelTransfer kAlpha32F{GL_ALPHA, GL_FLOAT, 4};
// A plane's GL format is its channel, chosen by the read.
constexpr PixelTransfer kPlane8{0, GL_UNSIGNED_BYTE, 1};
constexpr PixelTransfer kPlane32F{0, GL_FLOAT, 4};

// clang-format off
constexpr PixelFormatRow kRows[] = {
//   name                float  CPU  GPU  storage             upload    read-back   plane      half
    {"PF_BGRA8",         false,  4,   8, StorageForBits(8),  kBGRA8,   kBGRA8,     kPlane8,   false},
    {"PF_BGRA8_ALT",     false,  4,   8, StorageForBits(8),  kBGRA8,   kBGRA8,     kNone,     false},
    {"PF_UNSUPPORTED_2", false,  0,   0, StorageForBits(0),  kNone,    kNone,      kNone,     false},
    {"PF_BGRA32F",       true,  16,  32, StorageForBits(32), kBGRA32F, kBGRA32F,   kPlane32F, false},
    {"PF_BGRA32F_ALT",   true,  16,  32, StorageForBits(32), kBGRA32F, kBGRA32F,   kNone,     false},
    {"PF_UNSUPPORTED_5", false,  0,   0, StorageForBits(0),  kNone,    kNone,      kNone,     false},
    {"PF_MONO8",         false,  0,   0, StorageForBits(0),  kRed8,    kAlpha8,    kNone,     false},
    {"PF_MONO32F",       false,  0,   0, StorageForBits(0),  kRed32F,  kAlpha32F,  kNone,     false},
    {"PF_BGRA16",        true,  16,  16, StorageForBits(16), kBGRA16,  kBGRA16,    kNone,     true},
    {"PF_BGRA16_ALT",    true,  16,  16, StorageForBits(16), kNone,    kBGRA16,    kNone,     true},
};
// clang-format on
constexpr PixelFormatRow kNoFormat{"unknown", false, 0, 0, StorageForBits(0), kNone, kNone, kNone, false};

// Checks only the number of rows; their order must follow the enum too, because the value is the
// index.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == PF_BGRA16_ALT + 1, "one row per PixelFormat value");

} // namespace

// A negative value cast to unsigned becomes huge and so gets kNoFormat, as 10 does. The reference
// stays valid throughout the program.
const PixelFormatRow& PixelFormatInfo(unsigned int format) {
    return format < sizeof(kRows) / sizeof(kRows[0]) ? kRows[format] : kNoFormat;
}

unsigned int TextureStorageForBits(int bits) {
    return StorageForBits(bits);
}
