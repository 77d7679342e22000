// The manager under several threads: private contexts on four threads, one shared context
// serialised by its lock, and the waiting rules of the per-context locks. Built on its own
// and labelled "concurrency" so that it also runs under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HostContext.h"
#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunTime = std::chrono::milliseconds(1500);

// One round of work in the current context: a named texture whose contents must be those
// its name was last given, an unnamed one uploaded and read back, a buffer, now and then a
// program; everything handed back.
bool RoundOfWork(TestManager& manager, GLContextHolder* context, int thread, int round) {
    const int slot = round % 4;
    const std::string name = "t" + std::to_string(thread) + "-" + std::to_string(slot);
    const uint32_t marker = 0xFF000000u | static_cast<uint32_t>(thread << 8 | slot);
    std::vector<uint32_t> pixels(16, marker);
    bool needInit = true;
    TextureParams texture = manager.CreateTexture(context, name.c_str(), 4, 4, PF_BGRA8, pixels.data(), 0,
                                                  false, false, &needInit);
    if (!texture.pTexture || !texture.pTexture->isValid()) return false;
    GLTexture* object = static_cast<GLTexture*>(texture.pTexture);
    context->SetActiveTextureStage(object->Bind());
    std::vector<uint32_t> back(16, 0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, back.data());
    bool ok = back == pixels;

    // An unnamed texture is uploaded every time and read back through the manager: the
    // upload and the read run without the manager lock, beside the other threads' work.
    std::vector<uint32_t> frame(64, marker ^ 0x00FF00FFu), frameBack(64, 0);
    TextureParams uploaded =
        manager.CreateTexture(context, "", 8, 8, PF_BGRA8, frame.data(), 0, false, false, nullptr);
    ok = ok && uploaded.pTexture && manager.DumpTexture(context, uploaded, 8, 8, 32, frameBack.data()) &&
         frameBack == frame;
    manager.FreeTexture(uploaded);

    IGLBuffer2* buffer = manager.CreateBuffer(context, "", 256 + 16 * slot, GL_STREAM_DRAW, nullptr, nullptr);
    ok = ok && buffer && buffer->isValid();
    IGLShader* shader = nullptr;
    if (round % 8 == 0) {
        shader = manager.CreateShader(context, kVertexShader, kFragmentShader, nullptr, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, nullptr, 0);
        ok = ok && shader && shader->isValid();
    }
    manager.FreeShader(shader);
    manager.FreeBuffer(buffer);
    manager.FreeTexture(texture);
    return ok;
}

void ExpectAllIdleThenFreed(TestManager& manager) {
    for (const TextureData& record : manager.vTextures)
        EXPECT_EQ(0, record.nRef);
    for (const BufferData& record : manager.vBuffers)
        EXPECT_EQ(0, record.nRef);
    manager.AddRef();
    EXPECT_EQ(0ul, manager.Release());
    EXPECT_TRUE(manager.vTextures.empty());
    EXPECT_TRUE(manager.vBuffers.empty());
    EXPECT_TRUE(manager.vShaders.empty());
    EXPECT_TRUE(manager.vContexts.empty());
    EXPECT_TRUE(manager.vSharedContexts.empty());
    EXPECT_EQ(0, manager.nCurrentCacheSize);
}

// Guards against lost or doubly handed-out objects and corrupted pools when threads on
// their own contexts create and hand back objects at the same time.
TEST(ResourcesConcurrency, FourThreadsOnPrivateContexts) {
    TestManager manager;
    std::atomic<int> failures{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto* context = static_cast<GLContextHolder*>(manager.GetSharedContext(GLContext{nullptr}));
            if (!context || CGLGetCurrentContext() != context->GetContext().cglContext) {
                failures++;
                return;
            }
            const auto end = Clock::now() + kRunTime;
            for (int round = 0; Clock::now() < end; ++round, ++rounds)
                if (!RoundOfWork(manager, context, t, round)) failures++;
            manager.ReleaseSharedContext(context);
            CGLSetCurrentContext(nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_GT(rounds.load(), 4);
    EXPECT_EQ(4u, manager.vContexts.size());
    // Sixteen names in four contexts: the named textures were reused, never multiplied.
    EXPECT_EQ(16u + 4u, manager.vTextures.size()) << "and one unnamed texture per context";
    ExpectAllIdleThenFreed(manager);
}

// Guards against two threads in one shared context at once, and against the manager's
// own state suffering when they take turns.
TEST(ResourcesConcurrency, TwoThreadsShareOneContextUnderItsLock) {
    HostContext host;
    ASSERT_TRUE(host.Valid());
    TestManager manager;
    auto* shared = static_cast<GLContextHolder*>(manager.GetSharedContext(GLContext{host.Get()}));
    ASSERT_NE(nullptr, shared);
    const GLContext key = shared->GetContext();
    CGLSetCurrentContext(nullptr);

    std::atomic<int> inside{0};
    std::atomic<int> failures{0};
    std::atomic<int> turns[2] = {{0}, {0}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            auto* context = static_cast<GLContextHolder*>(manager.GetSharedContext(GLContext{host.Get()}));
            if (context != shared) {
                failures++;
                return;
            }
            const auto end = Clock::now() + kRunTime;
            for (int round = 0; Clock::now() < end; ++round) {
                if (manager.LockByContext(key) != 0) {
                    failures++;
                    continue;
                }
                if (inside.fetch_add(1) != 0) failures++;
                if (CGLSetCurrentContext(key.cglContext) != kCGLNoError ||
                    !RoundOfWork(manager, context, t, round))
                    failures++;
                CGLSetCurrentContext(nullptr);
                inside.fetch_sub(1);
                turns[t]++;
                if (manager.UnlockByContext(key) != 0) failures++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_GT(turns[0].load(), 0);
    EXPECT_GT(turns[1].load(), 0);
    manager.ReleaseSharedContext(shared);
    ExpectAllIdleThenFreed(manager);
}

// Guards against a context lock that is not re-entrant for its holder, that lets a second
// thread in before the last unlock, or whose waiters block the manager.
TEST(ResourcesConcurrency, ContextLockWaitsOutsideTheManagerLock) {
    TestManager manager;
    int a = 0, b = 0;
    const GLContext first{reinterpret_cast<_CGLContextObject*>(&a)};
    const GLContext second{reinterpret_cast<_CGLContextObject*>(&b)};
    ASSERT_EQ(0, manager.LockByContext(first));
    ASSERT_EQ(0, manager.LockByContext(first));

    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        EXPECT_EQ(0, manager.LockByContext(first));
        acquired = true;
        EXPECT_EQ(0, manager.UnlockByContext(first));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    // The waiter holds no manager lock: other operations go on.
    EXPECT_EQ(0, manager.LockByContext(second));
    EXPECT_EQ(0, manager.UnlockByContext(second));
    // Another thread cannot unlock what it does not hold.
    std::thread([&] { EXPECT_NE(0, manager.UnlockByContext(first)); }).join();

    EXPECT_EQ(0, manager.UnlockByContext(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(0, manager.UnlockByContext(first));
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(2u, manager.mapContextLocks.size());
}

} // namespace
