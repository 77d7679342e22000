#pragma once
// A GL context made the way a host application makes one: through the platform library's
// pixel-format and context calls. Owned by the object; destroyed with it.

#include <GantryPlatform/CGL.h>

class HostContext {
public:
    // Creates a context (sharing objects with `share` when given). Check Valid().
    explicit HostContext(CGLContextObj share = nullptr);
    ~HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    bool Valid() const { return pContext != nullptr; }
    CGLContextObj Get() const { return pContext; }
    bool MakeCurrent() const;

private:
    CGLContextObj pContext = nullptr;
};
