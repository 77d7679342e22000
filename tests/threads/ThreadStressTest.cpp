// Eight threads on every kind of context at once for a bounded time: private contexts
// taken and handed back, one context shared with a host context and used under its lock,
// and two host contexts lent through the external protocol, while clearings run. Guards
// against wrong pixels, failed make-currents, crashes in the driver and GL objects left
// behind once everything is handed back and the manager's last reference goes.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ThreadsSupport.h"

using namespace resources_test;
using namespace threads_test;

TEST_F(ResourcesTest, EightThreadsOnPrivateSharedAndHostContexts) {
    HostContext sharingHost;
    ASSERT_TRUE(sharingHost.Valid());
    auto* shared = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{sharingHost.Get()}));
    ASSERT_NE(nullptr, shared);
    const GLContext sharedKey = shared->GetContext();
    CGLSetCurrentContext(nullptr);
    std::vector<std::unique_ptr<HostContext>> hosts;
    for (int i = 0; i < 2; ++i) {
        hosts.push_back(std::make_unique<HostContext>());
        ASSERT_TRUE(hosts.back()->Valid());
    }
    interposer->ResetCounts();

    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    std::atomic<int> failures{0};
    std::atomic<int> pieces{0};
    auto marker = [](int thread, int round) {
        return 0xFF000000u | uint32_t(thread << 12 | (round & 0xFFF));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) { // private contexts, now and then clearing every pool
        threads.emplace_back([&, t] {
            for (int round = 0; Clock::now() < end; ++round, ++pieces) {
                auto* context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
                if (!PieceOfWork(*manager, context, marker(t, round), round % 4 == 0)) failures++;
                if (round % 8 == t) manager->ClearUnusedResourcesFromCache(context, 0xFF);
                manager->ReleaseSharedContext(context);
            }
        });
    }
    for (int t = 3; t < 6; ++t) { // one shared context under its lock
        threads.emplace_back([&, t] {
            for (int round = 0; Clock::now() < end; ++round, ++pieces) {
                manager->LockByContext(sharedKey);
                if (CGLSetCurrentContext(sharedKey.cglContext) != kCGLNoError ||
                    !PieceOfWork(*manager, shared, marker(t, round), round % 4 == 0))
                    failures++;
                CGLSetCurrentContext(nullptr);
                manager->UnlockByContext(sharedKey);
            }
        });
    }
    for (int t = 6; t < 8; ++t) { // host contexts lent through the external protocol
        threads.emplace_back([&, t] {
            HostContext& own = *hosts[size_t(t - 6)];
            const GLContext hostContext{own.Get()};
            if (!manager->StartUsingExternalContext(hostContext)) failures++;
            for (int round = 0; Clock::now() < end; ++round, ++pieces) {
                if (!own.MakeCurrent()) {
                    failures++;
                    continue;
                }
                auto* context = static_cast<GLContextHolder*>(manager->GetExternalContext(hostContext));
                if (!context || !PieceOfWork(*manager, context, marker(t, round), round % 4 == 0)) failures++;
                manager->ReleaseExternalContext(context);
                CGLSetCurrentContext(nullptr);
            }
            if (!own.MakeCurrent() || !manager->FinishUsingExternalContext(hostContext)) failures++;
            CGLSetCurrentContext(nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_GT(pieces.load(), 16);

    // The shared context goes back from its own thread, current there.
    ASSERT_EQ(kCGLNoError, CGLSetCurrentContext(sharedKey.cglContext));
    manager->ReleaseSharedContext(shared);
    EXPECT_EQ(nullptr, CGLGetCurrentContext());
    EXPECT_TRUE(manager->vExternalContexts.empty());
    manager->AddRef();
    EXPECT_EQ(0ul, manager->Release());
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_TRUE(manager->vBuffers.empty());
    EXPECT_TRUE(manager->vFBOs.empty());
    EXPECT_TRUE(manager->vRenderBuffers.empty());
    EXPECT_EQ("", ObjectsLeft(*interposer));
}
