// Pixel formats: an attribute list mapped onto an EGL config.

#include "CGLObjects.h"
#include "EGLDisplay.h"
#include "HandleRegistry.h"

#include <cstdlib>
#include <tuple>
#include <vector>

using gantry::platform::PixelFormatRequest;

namespace gantry::platform {
namespace {

// Longest list read; a longer one is taken as unterminated.
constexpr int kMaxAttributeListLength = 1024;

// The zero defaults matter: an attribute whose query fails stays 0, and CGLDescribePixelFormat
// reports zeros for a format that has no config.
struct ConfigSizes {
    EGLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0;
};

// The results of the queries are not checked, because EGL leaves the output alone on failure and
// the size then keeps its 0.
ConfigSizes ReadSizes(EGLDisplay display, EGLConfig config) {
    ConfigSizes s;
    eglGetConfigAttrib(display, config, EGL_RED_SIZE, &s.red);
    eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &s.green);
    eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &s.blue);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &s.alpha);
    eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &s.depth);
    eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &s.stencil);
    eglGetConfigAttrib(display, config, EGL_SAMPLES, &s.samples);
    return s;
}

// A size that was not asked for (-1) gives 0 and so has no say in the ranking. Asking for 0 does
// count: with 8 stencil bits on offer, want 0 gives 8 and want -1 gives 0.
int Excess(int have, int want) {
    return want < 0 ? 0 : have - want;
}

// Smaller is better, compared in order: depth closest to the request (above
// before below on a tie), the colour depth asked for or else 8 bits per
// channel, then the least waste of stencil, alpha and samples, then EGL's
// own order.
using ConfigRank = std::tuple<int, int, int, int, int, int, size_t>;

// With a depth of 24 asked for, configs of 16 and 32 are both at distance 8, and depthBelow (1
// against 0) lets 32 win. The index comes last and differs for each config, so no two ranks are
// equal.
ConfigRank Rank(const ConfigSizes& s, const PixelFormatRequest& r, size_t index) {
    const int depthDistance = r.depthSize < 0 ? 0 : std::abs(s.depth - r.depthSize);
    const int depthBelow = r.depthSize >= 0 && s.depth < r.depthSize ? 1 : 0;
    const int rgb = s.red + s.green + s.blue;
    // With 24 colour bits asked for, an 8/8/8 config scores 0 and a 10/10/10 one scores 6. The
    // difference can't go negative here, since ChooseConfig skips configs below the request before
    // ranking them.
    const int colour =
        r.colorSize >= 0 ? rgb - r.colorSize : (s.red == 8 && s.green == 8 && s.blue == 8 ? 0 : 1);
    return ConfigRank(depthDistance, depthBelow, colour, Excess(s.stencil, r.stencilSize),
                      Excess(s.alpha, r.alphaSize), Excess(s.samples, r.samples), index);
}

// Decides whether ParseAttributes consumes the following entry as a value. An attribute added here
// needs its own case in the parser's switch too, or its value would land in samples.
bool IsValueAttribute(CGLPixelFormatAttribute attribute) {
    switch (attribute) {
    case kCGLPFAColorSize:
    case kCGLPFAAlphaSize:
    case kCGLPFADepthSize:
    case kCGLPFAStencilSize:
    case kCGLPFASampleBuffers:
    case kCGLPFASamples:
    case kCGLPFADisplayMask:
        return true;
    default:
        return false;
    }
}

// Flags stand alone in the list, with no value after them. The parser records only double buffer,
// no recovery and accelerated; the rest are accepted without effect.
bool IsFlagAttribute(CGLPixelFormatAttribute attribute) {
    switch (attribute) {
    case kCGLPFAAllRenderers:
    case kCGLPFADoubleBuffer:
    case kCGLPFAMinimumPolicy:
    case kCGLPFAMaximumPolicy:
    case kCGLPFANoRecovery:
    case kCGLPFAAccelerated:
    case kCGLPFAClosestPolicy:
    case kCGLPFAAllowOfflineRenderers:
        return true;
    default:
        return false;
    }
}

// Walks the list, filling the request as it goes, so after an error the request may be partly
// filled. A repeated attribute keeps its last value. For example, depth size, 24, double buffer, 0
// gives depthSize 24 and doubleBuffer true.
CGLError ParseAttributes(const CGLPixelFormatAttribute* attribs, PixelFormatRequest* request) {
    for (int i = 0; i < kMaxAttributeListLength; ++i) {
        const CGLPixelFormatAttribute attribute = attribs[i];
        if (attribute == 0) return kCGLNoError;
        if (IsFlagAttribute(attribute)) {
            if (attribute == kCGLPFADoubleBuffer)
                request->doubleBuffer = true;
            else if (attribute == kCGLPFANoRecovery)
                request->noRecovery = true;
            else if (attribute == kCGLPFAAccelerated)
                request->accelerated = true;
            continue;
        }
        if (!IsValueAttribute(attribute)) return kCGLBadAttribute;
        // The extra step of i skips the value, so a 0 here is a size of zero and not the end of
        // the list.
        const int value = attribs[++i];
        // Handled before the sign check because a mask is a set of bits: one with the top bit set
        // reads as a negative int and is still valid.
        if (attribute == kCGLPFADisplayMask) {
            request->hasDisplayMask = true;
            request->displayMask = static_cast<uint32_t>(value);
            continue;
        }
        // Refusing negative sizes also keeps -1 free to mean "not asked" in the request.
        if (value < 0) return kCGLBadValue;
        switch (attribute) {
        case kCGLPFAColorSize:
            request->colorSize = value;
            break;
        case kCGLPFAAlphaSize:
            request->alphaSize = value;
            break;
        case kCGLPFADepthSize:
            request->depthSize = value;
            break;
        case kCGLPFAStencilSize:
            request->stencilSize = value;
            break;
        case kCGLPFASampleBuffers:
            request->sampleBuffers = value;
            break;
        // Only kCGLPFASamples can get here: the display mask was handled above and the other value
        // attributes have their own cases.
        default:
            request->samples = value;
            break;
        }
    }
    return kCGLBadAttribute;
}

} // namespace

// EGL filters on the sizes it can treat as minimums, and Rank orders what is left. Depth is kept
// out of the filter because a config below the requested depth is still acceptable, and colour
// because the request is a sum while EGL's sizes are per channel.
EGLConfig ChooseConfig(EGLDisplay display, const PixelFormatRequest& request) {
    // Contexts are used surfaceless, so any surface type will do.
    std::vector<EGLint> attributes = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0};
    const std::pair<EGLint, int> minimums[] = {{EGL_ALPHA_SIZE, request.alphaSize},
                                               {EGL_STENCIL_SIZE, request.stencilSize},
                                               {EGL_SAMPLE_BUFFERS, request.sampleBuffers},
                                               {EGL_SAMPLES, request.samples}};
    for (const auto& minimum : minimums) {
        // A request of 0 is passed on as well; only -1 leaves the attribute out.
        if (minimum.second >= 0) {
            attributes.push_back(minimum.first);
            attributes.push_back(minimum.second);
        }
    }
    attributes.push_back(EGL_NONE);

    EGLint count = 0;
    // With no output array, EGL only reports how many configs match, which sizes the vector for
    // the second call.
    if (!eglChooseConfig(display, attributes.data(), nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attributes.data(), configs.data(), count, &count)) return nullptr;
    // The second call stores the number actually written, so the vector is cut to it and no null
    // entry gets ranked.
    configs.resize(static_cast<size_t>(count));

    EGLConfig best = nullptr;
    ConfigRank bestRank;
    for (size_t i = 0; i < configs.size(); ++i) {
        const ConfigSizes sizes = ReadSizes(display, configs[i]);
        // Colour is a hard minimum, unlike depth: with 24 asked for, a 5/6/5 config (16 bits) is
        // dropped. If this drops them all, the result is null.
        if (request.colorSize >= 0 && sizes.red + sizes.green + sizes.blue < request.colorSize) continue;
        const ConfigRank rank = Rank(sizes, request, i);
        // The first candidate must get in through the null check, as bestRank starts out as all
        // zeros and no rank would compare below that.
        if (!best || rank < bestRank) {
            best = configs[i];
            bestRank = rank;
        }
    }
    return best;
}

// The request is stored beside the config because a context on another display has to choose again
// from it, and because the flags are described from it. A null config is accepted.
CGLPixelFormatObj RegisterPixelFormat(EGLDisplay display, EGLConfig config,
                                      const PixelFormatRequest& request) {
    auto format = std::make_shared<_CGLPixelFormatObject>();
    format->display = display;
    format->config = config;
    format->request = request;
    return ProcessRegistry<_CGLPixelFormatObject>().Add(std::move(format));
}

} // namespace gantry::platform

using gantry::platform::ProcessRegistry;

extern "C" {

// Both outputs are cleared before any check, so a failed call leaves a null format and a count of
// 0, even when only one of the pointers was given.
CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix, int* npix) {
    if (pix) *pix = nullptr;
    if (npix) *npix = 0;
    if (!pix || !npix) return kCGLBadAddress;
    if (!attribs) return kCGLBadAttribute;

    PixelFormatRequest request;
    const CGLError parsed = gantry::platform::ParseAttributes(attribs, &request);
    if (parsed != kCGLNoError) return parsed;

    EGLDisplay display = gantry::platform::ProcessDisplay();
    if (display == EGL_NO_DISPLAY) return kCGLBadDisplay;
    EGLConfig config = gantry::platform::ChooseConfig(display, request);
    if (!config) return kCGLNoError; // no match: null format, count 0
    *pix = gantry::platform::RegisterPixelFormat(display, config, request);
    *npix = 1;
    return kCGLNoError;
}

// Gives back the same handle with one more reference, or null when the registry does not know it.
CGLPixelFormatObj CGLRetainPixelFormat(CGLPixelFormatObj pix) {
    return ProcessRegistry<_CGLPixelFormatObject>().Retain(pix) ? pix : nullptr;
}

// Drops one reference. A context created from the format holds its own, so the format outlives the
// caller's release until that context is destroyed.
CGLError CGLReleasePixelFormat(CGLPixelFormatObj pix) {
    bool found = false;
    ProcessRegistry<_CGLPixelFormatObject>().Release(pix, &found);
    return found ? kCGLNoError : kCGLBadPixelFormat;
}

// Same as a release: other references keep the format alive.
CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix) {
    return CGLReleasePixelFormat(pix);
}

CGLError CGLDescribePixelFormat(CGLPixelFormatObj pix, int pixNum, CGLPixelFormatAttribute attrib,
                                int* value) {
    if (!value) return kCGLBadAddress;
    auto format = ProcessRegistry<_CGLPixelFormatObject>().Find(pix);
    if (!format) return kCGLBadPixelFormat;
    // CGLChoosePixelFormat yields at most one format, so 0 is the only valid index.
    if (pixNum != 0) return kCGLBadValue;

    const PixelFormatRequest& request = format->request;
    gantry::platform::ConfigSizes sizes;
    // Sizes come from the chosen config and not from the request, so a format asked for with depth
    // 16 may report 24. Without a config they all stay 0.
    if (format->config) sizes = gantry::platform::ReadSizes(format->display, format->config);
    switch (attrib) {
    case kCGLPFAColorSize:
        *value = sizes.red + sizes.green + sizes.blue;
        break;
    case kCGLPFAAlphaSize:
        *value = sizes.alpha;
        break;
    case kCGLPFADepthSize:
        *value = sizes.depth;
        break;
    case kCGLPFAStencilSize:
        *value = sizes.stencil;
        break;
    case kCGLPFASamples:
        *value = sizes.samples;
        break;
    // Derived from the sample count: 4 samples give 1, none gives 0.
    case kCGLPFASampleBuffers:
        *value = sizes.samples > 0 ? 1 : 0;
        break;
    // The flags and the mask echo the request, since ChooseConfig does not look at them. A mask
    // that was never given reads as 0.
    case kCGLPFADoubleBuffer:
        *value = request.doubleBuffer;
        break;
    case kCGLPFANoRecovery:
        *value = request.noRecovery;
        break;
    case kCGLPFAAccelerated:
        *value = request.accelerated;
        break;
    case kCGLPFADisplayMask:
        *value = static_cast<int>(request.displayMask);
        break;
    // Covers attributes the parser accepts but does not record, such as the policies; the caller's
    // value is left untouched.
    default:
        return kCGLBadProperty;
    }
    return kCGLNoError;
}

} // extern "C"
