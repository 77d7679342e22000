/*
 * GL contexts and pixel formats over EGL.
 *
 * All contexts live on one process-wide EGL display (opened on first need)
 * and are desktop GL contexts of the compatibility profile. A context object
 * records its EGL display, EGL context, EGL config and the surfaces it is made
 * current with (none: surfaceless). The current context is a property of the
 * calling thread. Handles are opaque tokens that are never reused; every call
 * looks its handles up among the live objects, so a null, destroyed or foreign
 * handle gives an error code instead of a crash. All calls are thread safe.
 */
#ifndef GANTRYPLATFORM_CGL_H
#define GANTRYPLATFORM_CGL_H

#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

typedef struct _CGLContextObject* CGLContextObj;
typedef struct _CGLPixelFormatObject* CGLPixelFormatObj;
typedef int CGLError;
typedef int CGLPixelFormatAttribute;

enum {
    kCGLNoError = 0,
    kCGLBadAttribute = 10000,   /* unknown attribute in a list */
    kCGLBadProperty = 10001,    /* unknown attribute asked of a pixel format */
    kCGLBadPixelFormat = 10002, /* null, released or unusable pixel format */
    kCGLBadContext = 10004,     /* null, destroyed or unusable context */
    kCGLBadDrawable = 10005,    /* surface refused by EGL */
    kCGLBadDisplay = 10006,     /* no EGL display with desktop GL */
    kCGLBadMatch = 10007,       /* format and share context do not fit */
    kCGLBadValue = 10008,       /* invalid attribute value */
    kCGLBadState = 10009,       /* e.g. context current on another thread */
    kCGLBadAddress = 10014,     /* null out-pointer */
    kCGLBadAlloc = 10016        /* out of memory */
};

/* Attributes of CGLChoosePixelFormat. Those marked (value) are followed by
 * one integer; the list ends with 0. Any other attribute gives
 * kCGLBadAttribute. */
enum {
    kCGLPFAAllRenderers = 1,
    kCGLPFADoubleBuffer = 5,
    kCGLPFAColorSize = 8,    /* (value) minimum red+green+blue bits */
    kCGLPFAAlphaSize = 11,   /* (value) minimum */
    kCGLPFADepthSize = 12,   /* (value) closest available */
    kCGLPFAStencilSize = 13, /* (value) minimum */
    kCGLPFAMinimumPolicy = 51,
    kCGLPFAMaximumPolicy = 52,
    kCGLPFASampleBuffers = 55, /* (value) minimum */
    kCGLPFASamples = 56,       /* (value) minimum */
    kCGLPFANoRecovery = 72,
    kCGLPFAAccelerated = 73,
    kCGLPFAClosestPolicy = 74,
    kCGLPFADisplayMask = 84, /* (value) recorded, any mask accepted */
    kCGLPFAAllowOfflineRenderers = 96
};

/* Chooses the best EGL config for a zero-terminated attribute list. When no
 * config matches, *pix is null, *npix 0 and the result kCGLNoError. The
 * caller releases the format with CGLReleasePixelFormat. */
GANTRY_PLATFORM_API CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs,
                                                  CGLPixelFormatObj* pix, int* npix);
/* Pixel formats are reference counted; a context keeps its format alive. */
GANTRY_PLATFORM_API CGLPixelFormatObj CGLRetainPixelFormat(CGLPixelFormatObj pix);
GANTRY_PLATFORM_API CGLError CGLReleasePixelFormat(CGLPixelFormatObj pix);
GANTRY_PLATFORM_API CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix);
/* Reads one attribute of the chosen config (sizes) or of the request (flags,
 * display mask). Only virtual screen 0 exists. */
GANTRY_PLATFORM_API CGLError CGLDescribePixelFormat(CGLPixelFormatObj pix, int pixNum,
                                                    CGLPixelFormatAttribute attrib, int* value);

/* The format the context was created with (for a wrapped host context: one
 * describing the host's EGL config). Borrowed: valid while the context
 * lives. Null for a bad context. */
GANTRY_PLATFORM_API CGLPixelFormatObj CGLGetPixelFormat(CGLContextObj ctx);

/* Creates a context from a format; with a share context, every GL object of
 * either context is usable in both. */
GANTRY_PLATFORM_API CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx);
/* Destroys a context object. A context current on the calling thread is
 * released first. For a wrapper (CGLWrapEGLContext) only the wrapper goes;
 * the host's EGL context is never destroyed. */
GANTRY_PLATFORM_API CGLError CGLDestroyContext(CGLContextObj ctx);

/* Makes the context current on the calling thread; null makes none current.
 * Other threads are not affected. A context is current on one thread at a time:
 * one that another thread has current gives kCGLBadState at once, without any
 * call of EGL (a make-current that races the other thread's release can break
 * the context inside the driver). The library records which thread has each
 * context current; a context that a host makes current or releases through
 * EGL itself is recorded at that thread's next call of this library (for
 * example CGLGetCurrentContext). A thread that ends with a context made
 * current here releases it. */
GANTRY_PLATFORM_API CGLError CGLSetCurrentContext(CGLContextObj ctx);
/* The context object current on the calling thread, null when none. */
GANTRY_PLATFORM_API CGLContextObj CGLGetCurrentContext(void);
/* 1 when the context's EGL context is the one EGL has current on the calling
 * thread (also when the host made it current through EGL itself, or through
 * another wrapper of the same EGL context), 0 otherwise and for a bad handle.
 * Cheap: meant to be asked at the start of every operation that makes GL
 * calls. */
GANTRY_PLATFORM_API int CGLIsContextCurrent(CGLContextObj ctx);

/* Wraps a host's existing desktop GL EGL context into a context object, with
 * the surfaces it is made current with: null for surfaceless; a null read
 * surface reads from the draw surface. Destroying the wrapper never destroys
 * the host's context. */
GANTRY_PLATFORM_API CGLError CGLWrapEGLContext(void* eglDisplay, void* eglContext, void* drawSurface,
                                               void* readSurface, CGLContextObj* ctx);

/* The process-wide EGL display (an EGLDisplay), opened on first need; null
 * when no display with desktop GL could be opened. It stays valid until the
 * process exits. */
GANTRY_PLATFORM_API void* CGLGetEGLDisplay(void);
/* The EGL context (an EGLContext) of a context object; null for a bad one. */
GANTRY_PLATFORM_API void* CGLGetEGLContext(CGLContextObj ctx);

/* A short English text for an error code (never null). */
GANTRY_PLATFORM_API const char* CGLErrorString(CGLError error);

GANTRY_PLATFORM_END_C

#endif
