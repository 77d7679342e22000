#pragma once
// A context of the platform library made from its own pixel format, destroyed with the
// object; shared by the context tests.

#include <GantryPlatform/CGL.h>

namespace platform_test {

// A context of its own pixel format, destroyed with the object.
class Context {
public:
    explicit Context(CGLContextObj share = nullptr) {
        const CGLPixelFormatAttribute attributes[] = {kCGLPFAAlphaSize, 8, kCGLPFADepthSize, 24, 0};
        CGLPixelFormatObj format = nullptr;
        int count = 0;
        if (CGLChoosePixelFormat(attributes, &format, &count) == kCGLNoError && format) {
            CGLCreateContext(format, share, &context_);
            CGLReleasePixelFormat(format);
        }
    }
    ~Context() {
        if (context_) CGLDestroyContext(context_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    CGLContextObj get() const { return context_; }

private:
    CGLContextObj context_ = nullptr;
};

} // namespace platform_test
