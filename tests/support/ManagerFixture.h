// Fixture of the suites that work on a resource manager: a host context current on the
// test's thread, a manager of the test's own (the process-wide one stays untouched), the GL
// interposer in place and the machine's memory facts pinned: no display reports video
// memory and GL reports no free memory unless a test says otherwise, so that the cache
// budget is the fixed default and no eviction surprises a test.
#ifndef GANTRY_TESTS_SUPPORT_MANAGERFIXTURE_H
#define GANTRY_TESTS_SUPPORT_MANAGERFIXTURE_H

#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Displays.h>
#include <GantryPlatform/MachTime.h>

#include <cinttypes>
#include <cstdint>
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
#include "GLQueries.h"
#include "InterposedHostFixture.h"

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
    using ResourceManagerGL::SetTextureForRead;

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

    // The pool record's reference count of an object, -1 when no record holds it.
    template <class Record, class Object>
    static int RefOf(const std::vector<Record>& pool, const Object* object) {
        for (const Record& record : pool)
            if (record.pObject == object) return record.nRef;
        return -1;
    }
    int RefOf(const GLFrameBufferObject* fbo) const { return RefOf(vFBOs, fbo); }
    int RefOf(const GLRenderBufferImage* renderBuffer) const { return RefOf(vRenderBuffers, renderBuffer); }
};

// Hexadecimal text of a pointer's whole value without a prefix, as the log shows it.
inline std::string Hex(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

inline unsigned int NameOf(const TextureParams& texture) {
    return texture.pTexture ? texture.pTexture->getTextureID() : 0;
}

class ManagerTest : public InterposedHostFixture {
protected:
    void SetUp() override {
        InterposedHostFixture::SetUp();
        if (HasFatalFailure()) return;
        GantryTestSetDisplays(nullptr, 0);
        interposer->HideExtension("GL_NVX_gpu_memory_info");
        interposer->HideExtension("GL_ATI_meminfo");
        manager = std::make_unique<TestManager>();
    }

    void TearDown() override {
        manager.reset();
        GantryTestSetClockOffset(0);
        GantryTestSetDisplays(nullptr, -1);
        InterposedHostFixture::TearDown();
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
    // An unnamed texture without contents.
    TextureParams Texture(GLContextHolder* context, int width, int height, PixelFormat format = PF_BGRA8) {
        return Texture(context, "", width, height, format);
    }

    // The texture's whole contents as BGRA bytes, bottom row first.
    std::vector<uint32_t> Read(GLContextHolder* context, const TextureParams& texture) {
        std::vector<uint32_t> pixels(static_cast<size_t>(texture.nWidth * texture.nHeight), 0);
        EXPECT_TRUE(
            manager->DumpTexture(context, texture, texture.nWidth, texture.nHeight, 0, pixels.data()));
        return pixels;
    }

    // Whether `name` is a texture in `context`'s share group; the current context is kept.
    static bool IsTextureIn(CGLContextObj context, unsigned int name) {
        CGLContextObj before = CGLGetCurrentContext();
        CGLSetCurrentContext(context);
        const bool result = gl.IsTexture(name) == GL_TRUE;
        CGLSetCurrentContext(before);
        return result;
    }

    std::unique_ptr<TestManager> manager;

private:
    bool bMemoryExtensionAdded = false;
};

// The fixture with the manager's context shared with the host's made first, in `context`.
class SharedContextManagerTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        if (HasFatalFailure()) return;
        context = Shared();
        ASSERT_NE(nullptr, context);
        ASSERT_TRUE(context->GetValid());
    }

    GLContextHolder* context = nullptr;
};

#endif
