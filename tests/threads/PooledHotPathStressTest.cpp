// Pooled texture requests and hand-backs on four threads with private contexts, which take
// the hot path side by side, while another thread clears the cache, pushes it over its
// budget, moves the clock on past the age limit (and now and then back) and hands back
// textures that the workers left to it while their contexts are current elsewhere.
// Guards against a texture handed to two requests or with another name's contents, a
// record freed while handed out, lost hand-backs, and GL objects left behind once
// everything is back and the manager's last reference goes.

#include <gtest/gtest.h>

#include <GantryPlatform/MachTime.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ThreadsSupport.h"

using namespace resources_test;
using namespace threads_test;

namespace {

constexpr int kSide = 64; // 16 KB each, so that the budget below can be crossed
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

// A named texture of this thread, its pixels those its name was given, read back from GL.
bool NamedRound(ResourceManagerGL& manager, GLContextHolder* context, int thread, int slot,
                std::vector<TextureParams>& leftOver, std::mutex& leftOverMutex, bool leave) {
    const std::string name = "w" + std::to_string(thread) + "-" + std::to_string(slot);
    const uint32_t marker = 0xFF000000u | uint32_t(thread << 8 | slot);
    std::vector<uint32_t> pixels(kSide * kSide, marker);
    bool needInit = false;
    TextureParams texture = manager.CreateTexture(context, name.c_str(), kSide, kSide, PF_BGRA8, pixels.data(),
                                                  0, false, false, &needInit);
    if (!texture.pTexture || !texture.pTexture->isValid()) return false;
    GLTexture* object = static_cast<GLTexture*>(texture.pTexture);
    context->SetActiveTextureStage(object->Bind());
    std::vector<uint32_t> back(pixels.size(), 0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, back.data());
    const bool ok = back == pixels;
    if (leave) {
        std::lock_guard<std::mutex> lock(leftOverMutex);
        leftOver.push_back(texture);
    } else {
        manager.FreeTexture(texture);
    }
    return ok;
}

} // namespace

TEST_F(ResourcesTest, HotPathRequestsBesideClearingsBudgetsAndClockJumps) {
    interposer->ResetCounts();
    // Room for the workers' textures, not for the clearer's large ones on top.
    manager->nMaxCacheSize = 1200;
    uint64_t clockMs = 5000000;
    GantryTestFixClock(1, clockMs * kNanosecondsPerMillisecond);

    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    std::atomic<int> failures{0};
    std::atomic<int> rounds{0};
    std::atomic<int> workersLeft{4};
    std::mutex leftOverMutex;
    std::vector<TextureParams> leftOver;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto* context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
            for (int round = 0; context && Clock::now() < end; ++round, ++rounds) {
                if (!NamedRound(*manager, context, t, round % 3, leftOver, leftOverMutex, round % 7 == 3))
                    failures++;
                // Now and then the context goes back and another (or the same) is taken: the
                // records of a context out of use are the clearer's to free.
                if (round % 64 == 63) {
                    manager->ReleaseSharedContext(context);
                    context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
                }
            }
            if (!context) failures++;
            manager->ReleaseSharedContext(context);
            workersLeft--;
        });
    }
    threads.emplace_back([&] {
        auto* context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{nullptr}));
        if (!context) {
            failures++;
            return;
        }
        for (int round = 0;; ++round) {
            const bool last = workersLeft.load() == 0;
            std::vector<TextureParams> giveBack;
            {
                std::lock_guard<std::mutex> lock(leftOverMutex);
                giveBack.swap(leftOver);
            }
            // Handed back here, where their contexts are not current.
            for (TextureParams& texture : giveBack)
                manager->FreeTexture(texture);
            if (round % 5 == 0) manager->ClearUnusedResourcesFromCache(context, 0xFF);
            if (round % 3 == 0) {
                // Over the budget while these are out: the newest-first walk runs.
                std::vector<TextureParams> large;
                for (int i = 0; i < 3; ++i)
                    large.push_back(
                        manager->CreateTexture(context, "", 256, 256, PF_BGRA8, nullptr, 0, false, false, nullptr));
                for (TextureParams& texture : large)
                    manager->FreeTexture(texture);
            }
            // Time goes on, past the age limit now and then, and sometimes back a little.
            clockMs += round % 40 == 0 ? 61000 : (round % 17 == 0 ? uint64_t(-2) : 1);
            GantryTestFixClock(1, clockMs * kNanosecondsPerMillisecond);
            if (last) break;
            std::this_thread::yield();
        }
        manager->ReleaseSharedContext(context);
    });
    for (std::thread& thread : threads)
        thread.join();
    GantryTestFixClock(0, 0);
    EXPECT_EQ(0, failures.load());
    EXPECT_GT(rounds.load(), 100);

    for (const TextureData& record : manager->vTextures)
        EXPECT_EQ(0, record.nRef) << "a texture was never handed back, or handed out twice";
    manager->AddRef();
    EXPECT_EQ(0ul, manager->Release());
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_EQ("", ObjectsLeft(*interposer));
}
