#pragma once
// Support of the thread tests: one piece of work in a context, checked by reading back
// what it made, and the count of GL objects the library made and deleted.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ResourcesFixture.h"

namespace threads_test {

using Clock = std::chrono::steady_clock;

// One piece of work in `context`, which must be current on the calling thread: a texture
// uploaded with `marker` and read back, optionally drawn into as a render target with
// depth and read back again, and a buffer; everything is handed back. False on any wrong
// answer.
inline bool PieceOfWork(ResourceManagerGL& manager, GLContextHolder* context, uint32_t marker,
                        bool renderTarget) {
    constexpr int kSide = 16;
    std::vector<uint32_t> pixels(kSide * kSide, marker);
    TextureParams texture =
        manager.CreateTexture(context, "", kSide, kSide, PF_BGRA8, pixels.data(), 0, false, false, nullptr);
    if (!texture.pTexture || !texture.pTexture->isValid()) return false;
    std::vector<uint32_t> back(pixels.size(), 0);
    bool ok = manager.DumpTexture(context, texture, kSide, kSide, kSide * 4, back.data()) && back == pixels;

    if (ok && renderTarget) {
        ok = manager.SetRenderTarget(context, &texture, 0, true, false);
        gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        ok = ok && manager.DumpTexture(context, texture, kSide, kSide, kSide * 4, back.data()) &&
             back == std::vector<uint32_t>(pixels.size(), 0xFF00FF00u);
        ok = manager.SetRenderTarget(context, nullptr, 0, false, false) && ok;
    }

    IGLBuffer2* buffer = manager.CreateBuffer(context, "", 256, GL_STREAM_DRAW, nullptr, nullptr);
    ok = ok && buffer && buffer->isValid();
    manager.FreeBuffer(buffer);
    manager.FreeTexture(texture);
    return ok;
}

// GL objects of the kinds the pools hold that were made and not deleted since the
// interposer's counts were reset: every one the library makes or deletes goes one at a
// time.
inline std::string ObjectsLeft(const GLInterposer& interposer) {
    const struct {
        const char* kind;
        const char* make;
        const char* remove;
    } kinds[] = {{"textures", "glGenTextures", "glDeleteTextures"},
                 {"buffers", "glGenBuffersARB", "glDeleteBuffersARB"},
                 {"framebuffers", "glGenFramebuffersEXT", "glDeleteFramebuffersEXT"},
                 {"render buffers", "glGenRenderbuffersEXT", "glDeleteRenderbuffersEXT"}};
    std::string left;
    for (const auto& kind : kinds) {
        const auto made = interposer.Calls(kind.make);
        const auto deleted = interposer.Calls(kind.remove);
        if (made != deleted)
            left += std::string(left.empty() ? "" : ", ") + kind.kind + " " + std::to_string(made) +
                    " made, " + std::to_string(deleted) + " deleted";
    }
    return left;
}

// Runs `refuse(item)` for every item (each has a `name`) on a thread of its own where the
// items' context is not current: once with no context current there, once with the host's.
// No item may make any GL call.
template <class Items, class Refuse>
void OnThreadsWithoutTheContext(HostContext& host, GLInterposer& interposer, const Items& items,
                                Refuse refuse) {
    for (bool hostCurrentThere : {false, true}) {
        std::thread([&] {
            if (hostCurrentThere) {
                ASSERT_TRUE(host.MakeCurrent());
            }
            for (const auto& item : items) {
                SCOPED_TRACE(item.name);
                interposer.ResetCounts();
                refuse(item);
                EXPECT_EQ(0u, interposer.TotalCalls()) << "a GL call reached the thread's other context";
            }
            CGLSetCurrentContext(nullptr);
        }).join();
    }
}

} // namespace threads_test
