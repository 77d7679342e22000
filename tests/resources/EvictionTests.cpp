// The eviction pass and the clearings: which idle records go, in which order, on whose
// context, and what the loop leaves current.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "PointerWidth.h"
#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

constexpr int64_t kMillisecond = 1000000; // ns

class EvictionTest : public ResourcesTest {
protected:
    // Idle textures of distinct sizes, oldest first; the cache counts them as `sizes` KB.
    std::vector<unsigned int> IdleTextures(GLContextHolder* context, const std::vector<uint32_t>& sizes) {
        std::vector<TextureParams> made;
        for (size_t i = 0; i < sizes.size(); ++i)
            made.push_back(Texture(context, "", 4 + static_cast<int>(i), 4));
        std::vector<unsigned int> names;
        for (TextureParams& texture : made) {
            names.push_back(NameOf(texture));
            manager->FreeTexture(texture);
        }
        for (size_t i = 0; i < sizes.size(); ++i)
            RecordOf(names[i])->nResourceSize = sizes[i];
        return names;
    }

    TextureData* RecordOf(unsigned int name) {
        for (TextureData& record : manager->vTextures)
            if (record.pObject && record.pObject->getTextureID() == name) return &record;
        return nullptr;
    }

    std::vector<unsigned int> PooledTextureNames() {
        std::vector<unsigned int> names;
        for (TextureData& record : manager->vTextures)
            names.push_back(record.pObject->getTextureID());
        return names;
    }

    // One idle object of each kind that the cache counts, and an idle framebuffer.
    void IdleObjectOfEachKind(GLContextHolder* context) {
        TextureParams texture = Texture(context, "t");
        IGLBuffer2* buffer = manager->CreateBuffer(context, "b", 4096, GL_STREAM_DRAW, nullptr, nullptr);
        GLRenderBufferImage* renderBuffer = manager->CreateRenderBufferImage(context, GL_RGBA8, 8, 8, 0);
        GLFrameBufferObject* fbo = manager->CreateFBO(context, 8, 8, PF_BGRA8);
        ASSERT_TRUE(texture.pTexture && buffer && renderBuffer && fbo);
        manager->FreeTexture(texture);
        manager->FreeBuffer(buffer);
        manager->FreeRenderBuffer(renderBuffer);
        manager->FreeFBO(context, fbo);
    }
};

struct MRUCase {
    const char* what;
    int budget;
    int count;
    std::vector<uint32_t> renderBuffers;
    std::vector<uint32_t> textures;
    size_t renderBuffersLeft;
    size_t texturesLeft; // the oldest ones stay
    int countAfter;
};

// Guards against an MRU walk that takes old records first, stops late or early, or goes on
// into the next pools once the count is below half the budget.
TEST_F(EvictionTest, MostRecentFirstUntilBelowHalfTheBudget) {
    const MRUCase cases[] = {
        {"three of 30000 KB", 100000, 105000, {}, {30000, 30000, 30000}, 0, 1, 45000},
        {"five of 10000 KB", 100000, 120000, {}, {10000, 10000, 10000, 10000, 10000}, 0, 0, 70000},
        {"render buffers go first", 100000, 105000, {60000}, {30000}, 0, 1, 45000},
        {"not full", 100000, 100000, {}, {30000, 30000}, 0, 2, 100000},
    };
    GLContextHolder* context = Shared();
    for (const MRUCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t size : c.renderBuffers) {
            GLRenderBufferImage* rb = manager->CreateRenderBufferImage(context, GL_RGBA8, 8, 8, 0);
            manager->FreeRenderBuffer(rb);
            manager->vRenderBuffers.back().nResourceSize = size;
        }
        const std::vector<unsigned int> names = IdleTextures(context, c.textures);
        manager->nMaxCacheSize = c.budget;
        manager->nCurrentCacheSize = c.count;

        manager->ClearUnusedResources(context);

        EXPECT_EQ(c.countAfter, manager->nCurrentCacheSize);
        EXPECT_EQ(c.renderBuffersLeft, manager->vRenderBuffers.size());
        const auto kept = names.begin() + static_cast<std::ptrdiff_t>(c.texturesLeft);
        EXPECT_EQ(std::vector<unsigned int>(names.begin(), kept), PooledTextureNames());
        for (size_t i = c.texturesLeft; i < names.size(); ++i)
            EXPECT_FALSE(gl.IsTexture(names[i])) << i;

        // Empty the pools for the next case.
        manager->ClearUnusedResourcesFromCache(context, 0xFF);
        manager->nCurrentCacheSize = 0;
    }
}

// Guards against an age test off by one at the minute, or wrong across the wrap of the
// 32-bit tick count.
TEST(ClearByTime, AgeLimitAndWrap) {
    const struct {
        uint32_t start, lastUse;
        int ref;
        bool clear;
    } cases[] = {
        {100000, 40000, 0, false},            // exactly 60000 ms
        {100001, 40000, 0, true},             // 60001 ms
        {100001, 40000, 1, false},            // handed out
        {5, 5u - 60001u, 0, true},            // 60001 ms across the wrap
        {5, 5u - 60000u, 0, false},           // 60000 ms across the wrap
        {30000, 0xFFFFFFFFu - 10u, 0, false}, // 30011 ms across the wrap
    };
    for (const auto& c : cases) {
        ClearResourceByTimeStrategy strategy;
        strategy.nStartTime = c.start;
        GLResourceBasicInfo record;
        record.nLastUseTime = c.lastUse;
        record.nRef = c.ref;
        EXPECT_EQ(c.clear, strategy.NeedClearResource(record)) << c.start << " " << c.lastUse;
    }
}

// Guards against the age being measured from the hand-back: an object handed out more
// than a minute ago goes with the pass that its own hand-back runs.
TEST_F(EvictionTest, ObjectHandedOutOverAMinuteAgoGoesAtItsHandBack) {
    GLContextHolder* context = Shared();
    for (int64_t ageMs : {59000, 61000}) {
        SCOPED_TRACE(ageMs);
        GantryTestSetClockOffset(0);
        TextureParams texture = Texture(context, "aged");
        const unsigned int name = NameOf(texture);
        GantryTestSetClockOffset(ageMs * kMillisecond);
        manager->FreeTexture(texture);
        EXPECT_EQ(ageMs < 60000 ? 1u : 0u, manager->vTextures.size());
        EXPECT_EQ(ageMs < 60000, gl.IsTexture(name) == GL_TRUE);
        manager->ClearUnusedResourcesFromCache(context, 0xFF);
    }
}

// Guards against an age test broken by the wrap of the tick count (about every 49.7 days).
TEST_F(EvictionTest, AgeAcrossTheWrapOfTheTickCount) {
    GLContextHolder* context = Shared();
    const int64_t nowMs = static_cast<int64_t>(mach_absolute_time() / kMillisecond);
    const int64_t beforeWrap = (int64_t(1) << 32) - 1000; // 1 s before the wrap
    for (int64_t ageMs : {30000, 61000}) {
        SCOPED_TRACE(ageMs);
        GantryTestSetClockOffset((beforeWrap - nowMs) * kMillisecond);
        TextureParams texture = Texture(context, "wrapped");
        ASSERT_GT(GetTickCount(), 0xFFFF0000u);
        GantryTestSetClockOffset((beforeWrap - nowMs + ageMs) * kMillisecond);
        ASSERT_LT(GetTickCount(), 100000u);
        manager->FreeTexture(texture);
        EXPECT_EQ(ageMs < 60000 ? 1u : 0u, manager->vTextures.size());
        manager->ClearUnusedResourcesFromCache(context, 0xFF);
    }
}

// Guards against the low-memory limit off by one, and against that clearing reaching the
// kinds it must leave (framebuffers).
TEST_F(EvictionTest, LowFreeMemoryEmptiesTheCache) {
    for (int freeMemory : {79999, 80000}) {
        SCOPED_TRACE(freeMemory);
        ReportFreeMemory(freeMemory);
        GLContextHolder* context = Shared();
        IdleObjectOfEachKind(context);
        const size_t left = freeMemory < 80000 ? 0u : 1u;
        EXPECT_EQ(left, manager->vTextures.size());
        EXPECT_EQ(left, manager->vBuffers.size());
        EXPECT_EQ(left, manager->vRenderBuffers.size());
        EXPECT_EQ(1u, manager->vFBOs.size());
        manager.reset();
        manager = std::make_unique<TestManager>();
        ASSERT_TRUE(host->MakeCurrent());
    }
}

// Guards against the translation of the public flags into pools.
TEST_F(EvictionTest, ClearFromCacheFlagsSelectPools) {
    const struct {
        unsigned int flags;
        bool textures, renderBuffers, buffers;
    } cases[] = {{1, true, false, false},  {2, false, true, false},     {4, false, false, true},
                 {8, false, false, false}, {0x10, false, false, false}, {7, true, true, true}};
    GLContextHolder* context = Shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        IdleObjectOfEachKind(context);
        manager->ClearUnusedResourcesFromCache(context, c.flags);
        EXPECT_EQ(c.textures ? 0u : 1u, manager->vTextures.size());
        EXPECT_EQ(c.renderBuffers ? 0u : 1u, manager->vRenderBuffers.size());
        EXPECT_EQ(c.buffers ? 0u : 1u, manager->vBuffers.size());
        EXPECT_EQ(1u, manager->vFBOs.size());
        manager->ClearUnusedResourcesFromCache(context, 7);
    }
    // Without a context wrapper there is nothing to clear on.
    IdleObjectOfEachKind(context);
    manager->ClearUnusedResourcesFromCache(nullptr, 7);
    EXPECT_EQ(1u, manager->vTextures.size());
}

// Guards against the clearing making a context current that another caller holds, and
// against forgetting its records: the next pass after the release frees them.
TEST_F(EvictionTest, RecordOfAContextInUseIsSkippedAndFreedLater) {
    GLContextHolder* busy = Private();
    TextureParams texture = Texture(busy, "busy");
    const unsigned int name = NameOf(texture);
    manager->FreeTexture(texture);
    GLContextHolder* context = Shared();

    manager->ClearUnusedResourcesFromCache(context, 1);
    EXPECT_EQ(1u, manager->vTextures.size());
    EXPECT_EQ(context->GetContext().cglContext, CGLGetCurrentContext());

    manager->ReleaseSharedContext(busy);
    manager->ClearUnusedResourcesFromCache(context, 1);
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_EQ(context->GetContext().cglContext, CGLGetCurrentContext());
    EXPECT_FALSE(IsTextureIn(busy->GetContext().cglContext, name));
}

// Mend: a context that is free in the manager's books but current on another thread
// cannot be made current here. Freeing the record anyway would delete the GL name in
// whatever context stayed current, destroying another texture of the same name.
TEST_F(EvictionTest, ContextCurrentElsewhereIsNeverTakenForCurrent) {
    GLContextHolder* other = Private();
    TextureParams texture = Texture(other, "elsewhere");
    const unsigned int name = NameOf(texture);
    manager->FreeTexture(texture);
    manager->ReleaseSharedContext(other);
    CGLSetCurrentContext(nullptr);

    // A texture of the same name in the host's share group.
    GLContextHolder* context = Shared();
    std::vector<GLuint> hostNames(name);
    gl.GenTextures(static_cast<GLsizei>(name), hostNames.data()); // a recent name: small
    ASSERT_EQ(name, hostNames.back());
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0;
    std::thread holder([&] {
        CGLSetCurrentContext(other->GetContext().cglContext);
        std::unique_lock<std::mutex> lock(mutex);
        stage = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return stage == 2; });
        CGLSetCurrentContext(nullptr);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage == 1; });
    }
    manager->ClearUnusedResourcesFromCache(context, 1);
    EXPECT_EQ(1u, manager->vTextures.size());
    EXPECT_TRUE(gl.IsTexture(name)) << "the host's texture of the same name was deleted";
    {
        std::lock_guard<std::mutex> lock(mutex);
        stage = 2;
        changed.notify_all();
    }
    holder.join();

    manager->ClearUnusedResourcesFromCache(context, 1);
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(gl.IsTexture(name));
    EXPECT_FALSE(IsTextureIn(other->GetContext().cglContext, name));
}

// Guards against a clearing that frees a record in the wrong context or leaves the
// caller in another context than it started with (with a holder or without one), and
// against one that leaves the manager with the capability record of the context it
// switched into. That context is made while GL hides GL_EXT_framebuffer_blit,
// so its record differs from those of the host and of the manager's shared context.
TEST_F(EvictionTest, ClearingSwitchesContextsAndRestores) {
    interposer->HideExtension("GL_EXT_framebuffer_blit");
    GLContextHolder* lacking = Private();
    ASSERT_NE(nullptr, lacking);
    manager->ReleaseSharedContext(lacking);
    // A fresh interposer offers the extension again to every context made or asked later.
    interposer.reset();
    interposer = std::make_unique<GLInterposer>();
    interposer->HideExtension("GL_NVX_gpu_memory_info");
    interposer->HideExtension("GL_ATI_meminfo");

    for (bool withHolder : {false, true}) {
        SCOPED_TRACE(withHolder);
        GLContextHolder* other = Private();
        ASSERT_EQ(lacking, other);
        TextureParams texture = Texture(other, "switch");
        const unsigned int name = NameOf(texture);
        manager->FreeTexture(texture);
        manager->ReleaseSharedContext(other);
        GLContextHolder* context = Shared();
        ASSERT_TRUE(context->bEXT_framebuffer_blit);
        ASSERT_TRUE(host->MakeCurrent());
        // Making the texture copied the other context's record over the manager's.
        ASSERT_FALSE(manager->ManagerCaps().bEXT_framebuffer_blit);

        TestManager::ClearData data;
        data.pHolder = withHolder ? context : nullptr;
        FinalClearAllResourceStrategy strategy;
        manager->ClearResources(data, &strategy, ResourceManagerGL::RESOURCE_TEXTURES);

        EXPECT_TRUE(manager->vTextures.empty());
        EXPECT_FALSE(IsTextureIn(other->GetContext().cglContext, name));
        EXPECT_EQ(HostCGL(), CGLGetCurrentContext());
        EXPECT_TRUE(manager->ManagerCaps().bEXT_framebuffer_blit)
            << "the manager kept the record of the context the pass switched into";
        manager->ReleaseSharedContext(context);
    }
}

// Mend: the log texts that name a context show the pointer's whole value in hexadecimal
// (a 32-bit %x would show another pointer's low half). The context named is an address
// on the stack, which lies above 4 GiB.
TEST_F(EvictionTest, LogTextsShowWholeContextPointers) {
    CaptureLog();
    GLContextHolder* context = Shared();
    int notAContext = 0;
    GLContext high{reinterpret_cast<_CGLContextObject*>(&notAContext)};
    const std::string hex = Hex(&notAContext);
    ASSERT_TRUE(NeedsFullWidth(reinterpret_cast<uintptr_t>(&notAContext)))
        << "a pointer with spare upper bits cannot show the fault";

    // An idle record whose context cannot be made current, and one still handed out.
    for (int ref : {0, 1}) {
        TextureData record;
        record.BaseInit(high, "");
        record.nRef = ref;
        record.nResourceSize = 7;
        manager->vTextures.push_back(record);
    }
    manager->ClearUnusedResourcesFromCache(context, 1);
    GLContextHolder highHolder;
    ASSERT_TRUE(highHolder.Attach(high));
    ClearResourceByContextStrategy byContext(&highHolder);
    manager->ClearResources(TestManager::ClearData(), &byContext, ResourceManagerGL::RESOURCE_TEXTURES);
    EXPECT_FALSE(manager->SafeMakeCurrent(high));
    EXPECT_EQ(2u, manager->vTextures.size());
    manager->vTextures.clear();

    const std::string log = LogText();
    for (const std::string& text :
         {"Cannot clear resource. Maybe master context " + hex + " is using in another thread (size 7 KB)",
          "Ref counter of resource is not 0, cannot release resource (context 0x" + hex + ")",
          "Cannot MakeCurrent context in FinishUsingExternalContext (context = 0x" + hex + ")",
          std::string("Cannot release resoucre. nRef is 1 for resoucres"),
          std::string("Cannot release resoure by Final clear resources class")})
        EXPECT_NE(std::string::npos, log.find(text)) << text << "\n" << log;
}

} // namespace
