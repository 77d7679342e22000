// The records behind CGL handles.
#pragma once

#include <GantryPlatform/CGL.h>

#include <EGL/egl.h>

#include <cstdint>
#include <memory>

namespace gantry::platform {

// What a pixel format was asked for; -1 means "not asked".
struct PixelFormatRequest {
    int colorSize = -1;
    int alphaSize = -1;
    int depthSize = -1;
    int stencilSize = -1;
    int sampleBuffers = -1;
    int samples = -1;
    bool doubleBuffer = false;
    bool noRecovery = false;
    bool accelerated = false;
    bool hasDisplayMask = false;
    uint32_t displayMask = 0;
};

// Picks the config that best fits the request on a display (sizes as
// minimums, depth the closest available), or null when none fits.
EGLConfig ChooseConfig(EGLDisplay display, const PixelFormatRequest& request);

// A registered pixel format for a config of a display (one reference).
CGLPixelFormatObj RegisterPixelFormat(EGLDisplay display, EGLConfig config,
                                      const PixelFormatRequest& request);

} // namespace gantry::platform

struct _CGLPixelFormatObject {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr; // null: choose again where it is used
    gantry::platform::PixelFormatRequest request;
};

struct _CGLContextObject {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;
    CGLPixelFormatObj pixelFormat = nullptr; // holds one reference
    bool ownsContext = false;                // false for a wrapped host context
};
