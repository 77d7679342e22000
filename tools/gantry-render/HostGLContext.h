// The host's own GL context, made through the platform library as any host on this
// platform makes it, and current on the thread that created it.
#pragma once

#include <GantryPlatform/CGL.h>

#include <string>

class HostGLContext {
public:
    HostGLContext() = default;
    ~HostGLContext();
    HostGLContext(const HostGLContext&) = delete;
    HostGLContext& operator=(const HostGLContext&) = delete;

    // Chooses a format (8-bit alpha, 24-bit depth, 8-bit stencil), creates the context
    // and makes it current. On failure error says why in one line.
    bool Create(std::string& error);
    CGLContextObj Get() const { return pContext; }
    bool MakeCurrent() const;

private:
    CGLContextObj pContext = nullptr;
};
