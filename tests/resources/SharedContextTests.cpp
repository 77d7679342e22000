// The manager's own contexts, the cache budget that the first initialised context fixes,
// and the searches over the context lists.

#include <gtest/gtest.h>

#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

// Guards against a second shared context for one host context (objects made by two
// callers would not meet in one pool), and against private contexts that are handed to
// two callers at once or never handed out again.
TEST_F(ResourcesTest, SharedContextsPerHostAndPrivateContextsReused) {
    GLContextHolder* first = Shared();
    GLContextHolder* second = Shared();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, manager->vSharedContexts.size());
    EXPECT_TRUE(manager->vSharedContexts[0].IsUsing());

    GLContextHolder* a = Private();
    GLContextHolder* b = Private();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_NE(a->GetContext(), b->GetContext());
    manager->ReleaseSharedContext(a);
    EXPECT_EQ(a, Private());
    EXPECT_EQ(2u, manager->vContexts.size());

    // A shared context is handed out again even while in use, and one release frees it.
    manager->ReleaseSharedContext(first);
    EXPECT_FALSE(manager->vSharedContexts[0].IsUsing());
}

// Guards against objects of the host's context and ours living apart: the shared context
// sees what the host made.
TEST_F(ResourcesTest, SharedContextSharesObjectsWithTheHost) {
    GLuint hostTexture = 0;
    gl.GenTextures(1, &hostTexture);
    gl.BindTexture(GL_TEXTURE_2D, hostTexture);
    GLContextHolder* context = Shared();
    ASSERT_EQ(context->GetContext().cglContext, CGLGetCurrentContext());
    EXPECT_TRUE(gl.IsTexture(hostTexture));
    GLContextHolder* privateContext = Private();
    ASSERT_EQ(privateContext->GetContext().cglContext, CGLGetCurrentContext());
    EXPECT_FALSE(gl.IsTexture(hostTexture));
}

struct BudgetCase {
    const char* what;
    int freeMemory;      // -1: GL cannot tell
    int64_t totalMemory; // KB of the one display; -1: no display reports memory
    int expectedBudget;
};

// Guards against the wrong arithmetic or the wrong order of the budget's sources: a
// free-memory answer always wins (even 0), then a quarter of the total, then 128 MB.
TEST_F(ResourcesTest, CacheBudgetFromTheFirstInitialisedContext) {
    const BudgetCase cases[] = {
        {"free 1048576 KB", 1048576, -1, 314572},
        {"free 1000000 KB", 1000000, 2097152, 300000},
        {"free 79999 KB", 79999, -1, 23999},
        {"free 10 KB", 10, -1, 3},
        {"free 0 KB", 0, 2097152, 0},
        {"total 2097152 KB", -1, 2097152, 524288},
        {"total 786432 KB", -1, 786432, 196608},
        {"nothing known", -1, -1, 131072},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.what);
        manager.reset();
        interposer.reset();
        interposer = std::make_unique<GLInterposer>();
        interposer->HideExtension("GL_NVX_gpu_memory_info");
        interposer->HideExtension("GL_ATI_meminfo");
        if (c.freeMemory >= 0) {
            interposer->AddExtension("GL_ATI_meminfo");
            interposer->SetInteger(GL_TEXTURE_FREE_MEMORY_ATI, {c.freeMemory, 0, 0, 0});
        }
        const int64_t bytes = c.totalMemory * 1024;
        GantryTestSetDisplays(&bytes, c.totalMemory >= 0 ? 1 : 0);
        manager = std::make_unique<TestManager>();
        EXPECT_EQ(-1, manager->nMaxCacheSize);
        ASSERT_NE(nullptr, Shared());
        EXPECT_EQ(c.expectedBudget, manager->nMaxCacheSize);
        EXPECT_EQ(c.expectedBudget, manager->GetMaximumCacheSize());
    }
}

// Guards against a later context (even on a card with more memory) moving the budget,
// and against a failed initialisation fixing it.
TEST_F(ResourcesTest, CacheBudgetFixedByFirstSuccessfulInitialisationOnly) {
    interposer->HideExtension("GL_EXT_framebuffer_object"); // the context cannot serve us
    ReportFreeMemory(1000);
    GLContextHolder* invalid = Private();
    ASSERT_NE(nullptr, invalid);
    EXPECT_FALSE(invalid->GetValid());
    EXPECT_EQ(-1, manager->nMaxCacheSize);

    interposer.reset();
    interposer = std::make_unique<GLInterposer>();
    interposer->HideExtension("GL_NVX_gpu_memory_info");
    interposer->AddExtension("GL_ATI_meminfo");
    interposer->SetInteger(GL_TEXTURE_FREE_MEMORY_ATI, {1048576, 0, 0, 0});
    ASSERT_TRUE(Shared()->GetValid());
    EXPECT_EQ(314572, manager->nMaxCacheSize);

    interposer->SetInteger(GL_TEXTURE_FREE_MEMORY_ATI, {4194304, 0, 0, 0});
    ASSERT_TRUE(Private()->GetValid());
    EXPECT_EQ(314572, manager->nMaxCacheSize);
}

// Guards against records that show other values than those the budget was made from.
TEST_F(ResourcesTest, CacheBudgetRecordsShowItsSources) {
    CaptureLog();
    const int64_t bytes = int64_t(2097152) * 1024;
    GantryTestSetDisplays(&bytes, 1);
    ASSERT_NE(nullptr, Shared());
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("FreeMemory is -1 KB, cache size is -1 KB")) << log;
    EXPECT_NE(std::string::npos, log.find("TotalMemory is 2097152 KB, cache size is 524288 KB"));
    EXPECT_NE(std::string::npos, log.find("Cache size is 524288 KB"));
    EXPECT_NE(std::string::npos, log.find("shared to 0x" + Hex(HostCGL()) + " err=0"));
}

// Guards against the search order of IsContextUsing: the private list decides before
// the external one.
TEST_F(ResourcesTest, IsContextUsingAsksThePrivateListFirst) {
    GLContextHolder* context = Private();
    GLContextHolder external;
    ASSERT_TRUE(external.Attach(context->GetContext()));
    manager->vExternalContexts.push_back(ExternalContextState(&external, false));
    EXPECT_TRUE(manager->IsContextUsing(context->GetContext()));
    manager->ReleaseSharedContext(context);
    EXPECT_FALSE(manager->IsContextUsing(context->GetContext()));
    EXPECT_FALSE(manager->IsContextUsing(GLContext{HostCGL()}));
    manager->vExternalContexts.clear();
}

// Guards against unlocking a context that was never locked doing anything but failing.
TEST_F(ResourcesTest, UnlockWithoutLockFails) {
    EXPECT_NE(0, manager->UnlockByContext(GLContext{HostCGL()}));
    EXPECT_TRUE(manager->mapContextLocks.empty());
    EXPECT_EQ(0, manager->LockByContext(GLContext{HostCGL()}));
    EXPECT_EQ(0, manager->UnlockByContext(GLContext{HostCGL()}));
    // Locks outlive their use; they go at shutdown with no reference left.
    EXPECT_EQ(1u, manager->mapContextLocks.size());
}

// Guards against a pixel-format or context failure losing the request: the wrapper is
// made, recorded and returned all the same, and later requests get the same one.
TEST_F(ResourcesTest, FailedContextCreationStillRecordsTheWrapper) {
    // A host context the platform does not know: no pixel format, no context.
    int notAContext = 0;
    const GLContext bogus{reinterpret_cast<_CGLContextObject*>(&notAContext)};
    IGLContext* first = manager->GetSharedContext(bogus);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, static_cast<GLContextHolder*>(first)->GetContext().cglContext);
    EXPECT_EQ(first, manager->GetSharedContext(bogus));
    EXPECT_EQ(-1, manager->nMaxCacheSize);
    // Nothing is made with a wrapper of no context.
    TextureParams texture = Texture(static_cast<GLContextHolder*>(first), "x");
    EXPECT_EQ(nullptr, texture.pTexture);
    EXPECT_TRUE(manager->vTextures.empty());
}

} // namespace
