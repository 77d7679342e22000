// Pointers a caller passes that the manager no longer holds, or never held: a context
// wrapper destroyed by Free or by the finish that ends a host context's use, a wrapper
// the manager never handed out, and a texture already evicted. Fault: the operations
// cast the caller's pointer to the wrapper class and read through it before looking it
// up (a read of freed memory, which AddressSanitizer reports, or of whatever the pointer
// names). Each now gives its failure result without following the pointer.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "ResourcesFixture.h"
#include "TextSearch.h"

using namespace resources_test;

namespace {

bool IsAllZero(const TextureParams& texture) {
    TextureParams empty;
    std::memset(&empty, 0, sizeof(empty));
    return std::memcmp(&empty, &texture, sizeof(texture)) == 0;
}

} // namespace

TEST_F(ResourcesTest, OperationsRefuseAContextWrapperTheManagerDoesNotHold) {
    // A context the manager holds, with a texture for the operations that take one. Every
    // wrapper below is made while the others live, so that none takes a freed one's address.
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    TextureParams made = Texture(context, 16, 16);
    ASSERT_NE(nullptr, made.pTexture);
    const GLContext hostContext{HostCGL()};
    ASSERT_TRUE(manager->StartUsingExternalContext(hostContext));
    IGLContext* finished = manager->GetExternalContext(hostContext);
    ASSERT_NE(nullptr, finished);
    manager->ReleaseExternalContext(finished);
    GLContextHolder* freed = Private();
    manager->ReleaseSharedContext(freed);
    // Destroyed by the finish that ends the host context's use (nothing of it is pooled),
    // and by Free, which destroys every context not in use.
    ASSERT_TRUE(manager->FinishUsingExternalContext(hostContext));
    ASSERT_TRUE(manager->vExternalContexts.empty());
    manager->Free();
    ASSERT_TRUE(manager->vContexts.empty());
    ASSERT_EQ(1u, manager->vSharedContexts.size());
    ASSERT_EQ(kCGLNoError, CGLSetCurrentContext(context->GetContext().cglContext));
    // Never handed out: a wrapper of the host's context that the manager does not know
    // (before, objects were made and pooled on it), and bytes that are no wrapper at all.
    GLContextHolder foreign;
    ASSERT_TRUE(foreign.Attach(hostContext));
    alignas(16) unsigned char junk[512];
    std::memset(junk, 0x5A, sizeof(junk));
    const struct {
        const char* what;
        IGLContext* context;
    } pointers[] = {{"destroyed by Free", freed},
                    {"destroyed by the last finish", finished},
                    {"a foreign wrapper", &foreign},
                    {"not a wrapper", reinterpret_cast<IGLContext*>(junk)}};
    std::vector<uint32_t> back(16 * 16, 0xDEADBEEFu);
    FrameParams frame{back.data(), 16, 16, 64, 0, 0, 0, PF_BGRA8, false, false};

    struct Operation {
        const char* name;
        std::function<bool(IGLContext*)> refused; // true when it gave its failure result
    };
    const std::vector<Operation> operations = {
        {"CreateTexture",
         [&](IGLContext* c) {
             bool needInit = false;
             return IsAllZero(manager->CreateTexture(c, "", 16, 16, PF_BGRA8, back.data(), 0, true, true,
                                                     &needInit)) &&
                    needInit;
         }},
        {"CreateTexture",
         [&](IGLContext* c) {
             IResourceManagerGL* older = manager.get();
             return IsAllZero(older->CreateTexture(c, "", 16, 16, PF_BGRA8, nullptr, 0, true, nullptr));
         }},
        {"CreateTexture",
         [&](IGLContext* c) { return IsAllZero(manager->CreateTexture(c, "", &frame, nullptr)); }},
        {"CreateBuffer",
         [&](IGLContext* c) { return !manager->CreateBuffer(c, "", 64, GL_STREAM_DRAW, nullptr, nullptr); }},
        {"CreateQueryObject", [&](IGLContext* c) { return !manager->CreateQueryObject(c, "", nullptr); }},
        {"CreateShader",
         [&](IGLContext* c) {
             return !manager->CreateShader(c, kVertexShader, kFragmentShader, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, nullptr, 0);
         }},
        {"WrapExternalTexture",
         [&](IGLContext* c) { return !manager->WrapExternalTexture(c, NameOf(made)); }},
        {"SetRenderTarget",
         [&](IGLContext* c) { return !manager->SetRenderTarget(c, &made, 0, true, false); }},
        {"DumpTexture",
         [&](IGLContext* c) { return !manager->DumpTexture(c, made, 16, 16, 64, back.data()); }},
        {"DumpTextureToPlanes",
         [&](IGLContext* c) {
             return !manager->DumpTextureToPlanes(c, made, 16, 16, 16, back.data(), 0, 0, 0);
         }},
        {"DumpMultisampledRT", [&](IGLContext* c) { return !manager->DumpMultisampledRT(c, &made); }},
        {"ClearUnusedResourcesFromCache",
         [&](IGLContext* c) {
             manager->ClearUnusedResourcesFromCache(c, 0xFF);
             return true; // refused when it made no GL call (below) and deleted nothing
         }},
        {"ReleaseSharedContext",
         [&](IGLContext* c) {
             manager->ReleaseSharedContext(c);
             return true;
         }},
        {"ReleaseExternalContext",
         [&](IGLContext* c) {
             manager->ReleaseExternalContext(c);
             return true;
         }},
    };

    // With the manager's context current, and with the host's (the context the stale and
    // foreign wrappers name): a followed pointer would have GL to call into.
    const size_t textures = manager->vTextures.size();
    CaptureLog();
    for (CGLContextObj current : {context->GetContext().cglContext, HostCGL()}) {
        ASSERT_EQ(kCGLNoError, CGLSetCurrentContext(current));
        for (const auto& pointer : pointers) {
            for (const Operation& operation : operations) {
                SCOPED_TRACE(std::string(operation.name) + " with " + pointer.what);
                interposer->ResetCounts();
                EXPECT_TRUE(operation.refused(pointer.context));
                EXPECT_EQ(0u, interposer->TotalCalls());
                EXPECT_EQ(current, CGLGetCurrentContext());
            }
        }
    }
    ASSERT_EQ(kCGLNoError, CGLSetCurrentContext(context->GetContext().cglContext));
    EXPECT_EQ(textures, manager->vTextures.size());
    EXPECT_TRUE(manager->vBuffers.empty() && manager->vQueries.empty() && manager->vShaders.empty());
    EXPECT_TRUE(manager->vExternalContexts.empty());
    EXPECT_EQ(std::vector<uint32_t>(back.size(), 0xDEADBEEFu), back) << "a refused read-back wrote";
    // Every refusal but the two releases' (which keep their own records) is logged.
    const std::string log = LogText();
    for (const auto& pointer : pointers)
        EXPECT_EQ(2 * (operations.size() - 2),
                  CountOf(log, "Context 0x" + Hex(pointer.context) + " is not one the manager handed out"))
            << pointer.what;
    EndLogCapture();

    // The manager's own wrapper works as before.
    EXPECT_TRUE(manager->DumpTexture(context, made, 16, 16, 64, back.data()));
    manager->FreeTexture(made);
}

// A texture record kept after its texture was handed back and evicted: the operations
// that take a record refuse it rather than follow its texture pointer.
TEST_F(SharedContextResourcesTest, OperationsRefuseAnEvictedTexture) {
    TextureParams evicted = Texture(context, 16, 16);
    ASSERT_NE(nullptr, evicted.pTexture);
    TextureParams copy = evicted;
    manager->FreeTexture(copy);
    manager->ClearUnusedResourcesFromCache(context, ResourceManagerGL::CACHE_TEXTURES);
    ASSERT_TRUE(manager->vTextures.empty());

    std::vector<uint32_t> back(16 * 16, 0xDEADBEEFu);
    const struct {
        const char* name;
        std::function<bool()> refused;
    } operations[] = {
        {"SetRenderTarget", [&] { return !manager->SetRenderTarget(context, &evicted, 0, false, false); }},
        {"DumpTexture", [&] { return !manager->DumpTexture(context, evicted, 16, 16, 64, back.data()); }},
        {"DumpTextureToPlanes",
         [&] { return !manager->DumpTextureToPlanes(context, evicted, 16, 16, 16, back.data(), 0, 0, 0); }},
        {"DumpMultisampledRT", [&] { return !manager->DumpMultisampledRT(context, &evicted); }},
    };
    CaptureLog();
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        interposer->ResetCounts();
        EXPECT_TRUE(operation.refused());
        EXPECT_EQ(0u, interposer->TotalCalls());
    }
    EXPECT_TRUE(manager->vFBOs.empty()) << "a framebuffer was made for a texture that is gone";
    EXPECT_EQ(std::vector<uint32_t>(back.size(), 0xDEADBEEFu), back);
    EXPECT_EQ(
        4u, CountOf(LogText(), "Texture 0x" + Hex(evicted.pTexture) + " is not one the manager handed out"));
}
