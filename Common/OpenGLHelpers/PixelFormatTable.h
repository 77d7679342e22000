// The pixel formats, one row each: everything the library knows of a PixelFormat value
// lives here, and every rule about formats reads it (texture storage and upload, the
// manager's byte and bit counts, framebuffers, read-back and planes).
//
// Values outside 0..9 read the row of no format: nothing is uploaded or read, and a
// texture made for one gets 8-bit storage. Constant data; any thread may read it.
#ifndef GANTRY_OPENGLHELPERS_PIXELFORMATTABLE_H
#define GANTRY_OPENGLHELPERS_PIXELFORMATTABLE_H

#include <Gantry/Records.h>

// One way caller pixels cross to or from GL: GL format and type, and the bytes of one
// pixel (or plane sample) in the caller's memory. A GL type of 0: not accepted.
struct PixelTransfer {
    unsigned int nFormat;
    unsigned int nType;
    int nBytes;
    bool Accepted() const { return nType != 0; }
};

struct PixelFormatRow {
    const char* szName;
    // Counts as floating point: such targets get floating-point framebuffers.
    bool bFloat;
    // The manager's counts: 16 for the float formats, 4 for the 8-bit BGRA ones, else 0;
    // and the bits per channel of texture storage.
    int nCPUBytes;
    int nGPUBits;
    // The internal format of a texture made for it (from nGPUBits).
    unsigned int nStorage;
    PixelTransfer upload;
    PixelTransfer readBack;
    // Per-plane read-back: the GL format is the plane's channel, so only the type and
    // the bytes per sample are set (format 0).
    PixelTransfer plane;
    // Upload and read-back need GL_ARB_half_float_vertex.
    bool bNeedsHalfFloat;
};

// The row of a PixelFormat value (any unsigned value).
const PixelFormatRow& PixelFormatInfo(unsigned int format);

// The internal format of four-channel texture storage with that many bits per channel:
// 32 and 16 are float, anything else 8-bit.
unsigned int TextureStorageForBits(int bits);

#endif
