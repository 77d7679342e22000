#pragma once
// Fixture of the resource-manager tests: a host context current on the test's thread, a
// manager of the test's own (the process-wide one stays untouched), the GL interposer in
// place and the machine's memory facts pinned: no display reports video memory and GL
// reports no free memory unless a test says otherwise.

#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Displays.h>
#include <GantryPlatform/Folders.h>
#include <GantryPlatform/MachTime.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "GLInterposer.h"
#include "HostContextFixture.h"
#include "LogCapture.h"

// The manager with its internals opened to the tests.
class TestManager : public ResourceManagerGL {
public:
    using ResourceManagerGL::ClearResources;
    using ResourceManagerGL::ClearUnusedResources;
    using ResourceManagerGL::CreateFBO;
    using ResourceManagerGL::CreateRenderBufferImage;
    using ResourceManagerGL::FindUnusedResource;
    using ResourceManagerGL::FreeFBO;
    using ResourceManagerGL::FreeFBOAttachments;
    using ResourceManagerGL::FreeRenderBuffer;
    using ResourceManagerGL::GetCodeID;
    using ResourceManagerGL::InitCacheSize;
    using ResourceManagerGL::IsContextUsing;
    using ResourceManagerGL::ManagerCaps;
    using ResourceManagerGL::SafeMakeCurrent;

    using ResourceManagerGL::mapCodeIds;
    using ResourceManagerGL::mapContextLocks;
    using ResourceManagerGL::nCurrentCacheSize;
    using ResourceManagerGL::nMaxCacheSize;
    using ResourceManagerGL::nRefCount;
    using ResourceManagerGL::vBuffers;
    using ResourceManagerGL::vContexts;
    using ResourceManagerGL::vExternalContexts;
    using ResourceManagerGL::vFBOs;
    using ResourceManagerGL::vQueries;
    using ResourceManagerGL::vRenderBuffers;
    using ResourceManagerGL::vShaders;
    using ResourceManagerGL::vSharedContexts;
    using ResourceManagerGL::vTextures;
};

namespace resources_test {

inline const char* const kVertexShader = "void main() { gl_Position = ftransform(); }";
inline const char* const kFragmentShader = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }";

// Hexadecimal text of a pointer's whole value, as the log must show it.
inline std::string Hex(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

inline unsigned int NameOf(const TextureParams& texture) {
    return texture.pTexture ? texture.pTexture->getTextureID() : 0;
}

} // namespace resources_test

class ResourcesTest : public HostContextFixture {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        GantryTestSetDisplays(nullptr, 0);
        interposer = std::make_unique<GLInterposer>();
        interposer->HideExtension("GL_NVX_gpu_memory_info");
        interposer->HideExtension("GL_ATI_meminfo");
        manager = std::make_unique<TestManager>();
    }

    void TearDown() override {
        manager.reset();
        GantryTestSetClockOffset(0);
        GantryTestSetDisplays(nullptr, -1);
        capturedLog.reset();
        g_bTurnOnDynamicLog = false;
        interposer.reset();
        HostContextFixture::TearDown();
    }

    // GL answers GL_ATI_meminfo's free-memory query with this many kilobytes.
    void ReportFreeMemory(int kilobytes) {
        if (!bMemoryExtensionAdded) {
            interposer->AddExtension("GL_ATI_meminfo");
            bMemoryExtensionAdded = true;
        }
        interposer->SetInteger(GL_TEXTURE_FREE_MEMORY_ATI, {kilobytes, 0, 0, 0});
    }

    // The manager's context shared with the host's (current afterwards, as the manager
    // leaves a context it creates).
    GLContextHolder* Shared() {
        return static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{HostCGL()}));
    }
    GLContextHolder* Private() {
        return static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
    }

    TextureParams Texture(GLContextHolder* context, const char* name, int width = 8, int height = 8,
                          PixelFormat format = PF_BGRA8, void* data = nullptr, bool* needInit = nullptr) {
        return manager->CreateTexture(context, name, width, height, format, data, 0, false, false, needInit);
    }

    // Whether `name` is a texture in `context`'s share group; the current context is kept.
    static bool IsTextureIn(CGLContextObj context, unsigned int name) {
        CGLContextObj before = CGLGetCurrentContext();
        CGLSetCurrentContext(context);
        const bool result = gl.IsTexture(name) == GL_TRUE;
        CGLSetCurrentContext(before);
        return result;
    }

    // Turns dynamic logging on and collects every record; the home folder points into a
    // temporary folder so that no log file lands elsewhere.
    void CaptureLog() { capturedLog = std::make_unique<CapturedLog>("resources"); }
    std::string LogText() const { return capturedLog ? capturedLog->All() : std::string(); }

    std::unique_ptr<GLInterposer> interposer;
    std::unique_ptr<TestManager> manager;

private:
    bool bMemoryExtensionAdded = false;
    std::unique_ptr<CapturedLog> capturedLog;
};

// The fixture with the manager's context shared with the host's made first, in `context`.
class SharedContextResourcesTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        context = Shared();
        ASSERT_NE(nullptr, context);
        ASSERT_TRUE(context->GetValid());
    }

    GLContextHolder* context = nullptr;
};
