// One effect frame from start to end on a host context, and what the manager leaves
// behind when its last reference goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

// Guards against a frame that loses the caller's pixels, destroys objects at hand-back,
// or a fall to 0 that leaves idle objects or the manager's contexts alive.
TEST_F(ResourcesTest, RoadOfOneRenderThenReleaseToZeroFreesEverythingIdle) {
    manager->AddRef();
    GLContextHolder* context = Shared();
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(context->GetValid());
    CGLContextObj ours = context->GetContext().cglContext;
    ASSERT_NE(nullptr, ours);
    ASSERT_NE(HostCGL(), ours);

    ASSERT_TRUE(context->MakeCurrent());
    ASSERT_EQ(0, manager->LockByContext(*context->Context()));

    std::vector<uint32_t> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
    bool needInit = false;
    TextureParams texture =
        manager->CreateTexture(context, "source", 16, 16, PF_BGRA8, pixels.data(), 0, true, false, &needInit);
    ASSERT_NE(nullptr, texture.pTexture);
    EXPECT_TRUE(needInit);
    EXPECT_EQ(16, texture.nRegionWidth);
    EXPECT_TRUE(texture.bCallerFlag1);

    IGLShader* shader = manager->CreateShader(context, kVertexShader, kFragmentShader, nullptr, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, nullptr, 0);
    ASSERT_NE(nullptr, shader);
    EXPECT_TRUE(shader->isValid());
    EXPECT_TRUE(context->BindShader(shader));

    // The pixels as GL holds them.
    GLTexture* object = static_cast<GLTexture*>(texture.pTexture);
    ASSERT_TRUE(context->SetActiveTextureStage(object->Bind()));
    std::vector<uint32_t> back(pixels.size(), 0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, back.data());
    EXPECT_EQ(pixels, back);
    const unsigned int name = NameOf(texture);

    context->BindShader(static_cast<IGLShader*>(nullptr));
    EXPECT_TRUE(manager->FreeShader(shader));
    manager->FreeTexture(texture);
    EXPECT_EQ(nullptr, texture.pTexture);
    EXPECT_EQ(0, manager->UnlockByContext(*context->Context()));
    manager->ReleaseSharedContext(context);

    // Handed back, idle, still alive.
    ASSERT_EQ(1u, manager->vTextures.size());
    EXPECT_EQ(0, manager->vTextures[0].nRef);
    ASSERT_EQ(1u, manager->vShaders.size());
    EXPECT_EQ(0, manager->vShaders[0].nRef);
    EXPECT_TRUE(IsTextureIn(HostCGL(), name));

    EXPECT_EQ(0ul, manager->Release());
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vShaders.empty());
    EXPECT_TRUE(manager->vSharedContexts.empty());
    EXPECT_TRUE(manager->mapContextLocks.empty());
    EXPECT_EQ(0, manager->nCurrentCacheSize);
    // The texture lived in the host's share group: gone there too. The manager's context
    // is destroyed: the platform no longer knows it.
    EXPECT_FALSE(IsTextureIn(HostCGL(), name));
    EXPECT_EQ(kCGLBadContext, CGLSetCurrentContext(ours));
}

// Guards against a Release that is not the last one freeing objects or contexts.
TEST_F(ResourcesTest, ReleaseAboveZeroFreesNothing) {
    manager->AddRef();
    manager->AddRef();
    GLContextHolder* context = Shared();
    TextureParams texture = Texture(context, "kept");
    manager->FreeTexture(texture);
    manager->ReleaseSharedContext(context);
    EXPECT_EQ(1ul, manager->Release());
    EXPECT_EQ(1u, manager->vTextures.size());
    EXPECT_EQ(1u, manager->vSharedContexts.size());
    EXPECT_EQ(0ul, manager->Release());
    EXPECT_TRUE(manager->vTextures.empty());
}

// Guards against shutdown destroying objects still handed out or contexts still in use,
// and against it forgetting them: a later Free finishes the work.
TEST_F(ResourcesTest, FreeKeepsWhatIsInUseAndFreesItLater) {
    GLContextHolder* context = Shared();
    TextureParams texture = Texture(context, "held");
    const unsigned int name = NameOf(texture);
    manager->Free();
    ASSERT_EQ(1u, manager->vTextures.size());
    EXPECT_EQ(1u, manager->vSharedContexts.size());
    EXPECT_TRUE(IsTextureIn(HostCGL(), name));

    ASSERT_TRUE(context->MakeCurrent());
    manager->FreeTexture(texture);
    manager->ReleaseSharedContext(context);
    manager->Free();
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vSharedContexts.empty());
    EXPECT_FALSE(IsTextureIn(HostCGL(), name));
}

} // namespace
