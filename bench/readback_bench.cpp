// Costs of the manager's read-back and render-target paths against the raw GL calls
// they stand for.
//
//   DumpTexture of 1920 x 1080, BGRA8 and BGRA32F   vs  glReadPixels of the same rectangle
//                                                        from a framebuffer bound by hand,
//                                                        and memcpy of the same bytes (the
//                                                        machine's limit for moving them)
//   SetRenderTarget with an unchanged target        vs  binding the framebuffer directly
//
// All run in the manager's context shared with a host context made through the
// platform library, as a host makes it. The read-back is expected within 5 % of the raw
// glReadPixels.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "HostContext.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

// Both pointers are set in main before the benchmarks run and are not owned here. The manager is a
// local of main, and the context goes back to it at the end.
ResourceManagerGL* g_manager = nullptr;
GLContextHolder* g_context = nullptr;

// Ties a manager format to the GL type and bytes per pixel of the same layout. The three must
// agree: bytes sizes the buffer that glReadPixels fills according to type.
struct FormatCase {
    PixelFormat format;
    GLenum type;
    size_t bytes;
};

// The benchmarks' Arg values index this table, 0 for BGRA8 and 1 for BGRA32F, so a change of order
// or a new row must be matched in each Arg list and ArgName.
const FormatCase kFormats[] = {
    {PF_BGRA8, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {PF_BGRA32F, GL_FLOAT, 16},
};

const FormatCase& FormatOf(const benchmark::State& state) {
    return kFormats[state.range(0)];
}

// Gives 1920 * 1080 * 4 = 8294400 bytes for BGRA8 and four times that, 33177600, for BGRA32F.
size_t ImageBytes(const FormatCase& format) {
    return static_cast<size_t>(kWidth) * kHeight * format.bytes;
}

// Used by both the DumpTexture and the glReadPixels benchmark, so the two read textures made by
// the same request. No pixels are supplied, and the caller hands the texture back with
// FreeTexture.
TextureParams MakeTexture(const FormatCase& format) {
    return g_manager->CreateTexture(g_context, "", kWidth, kHeight, format.format, nullptr, 0, false, false,
                                    nullptr);
}

void BM_DumpTexture(benchmark::State& state) {
    const FormatCase& format = FormatOf(state);
    TextureParams texture = MakeTexture(format);
    std::vector<uint8_t> pixels(ImageBytes(format));
    for (auto _ : state) {
        if (!g_manager->DumpTexture(g_context, texture, kWidth, kHeight, 0, pixels.data()))
            state.SkipWithError("DumpTexture failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    g_manager->FreeTexture(texture);
}
BENCHMARK(BM_DumpTexture)->Arg(0)->Arg(1)->ArgName("BGRA8_BGRA32F")->Unit(benchmark::kMillisecond);

void BM_Raw_glReadPixels(benchmark::State& state) {
    const FormatCase& format = FormatOf(state);
    TextureParams texture = MakeTexture(format);
    std::vector<uint8_t> pixels(ImageBytes(format));
    // A framebuffer of its own, outside the holder's shadow; the shadow's read binding
    // is put back afterwards.
    GLuint framebuffer = 0;
    gl.GenFramebuffersEXT(1, &framebuffer);
    gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffer);
    // Attached once, before the loop. A new framebuffer object reads from colour attachment 0 by
    // default, so no glReadBuffer call is needed.
    gl.FramebufferTexture2DEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                               texture.pTexture->getTextureID(), 0);
    for (auto _ : state) {
        // Reading into client memory returns only when the pixels are there, so no glFinish is
        // needed. Rows are 7680 or 30720 bytes, both multiples of GL's default pack alignment of
        // 4, so they carry no padding and the image fills the buffer exactly.
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_BGRA, format.type, pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    // A null result means the holder has no framebuffer recorded for reading, and name 0, the
    // default framebuffer, is bound instead.
    GLFrameBufferObject* shadowed = g_context->GetFramebuffer(GL_READ_FRAMEBUFFER_EXT);
    gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, shadowed ? shadowed->GetID() : 0);
    gl.DeleteFramebuffersEXT(1, &framebuffer);
    g_manager->FreeTexture(texture);
}
BENCHMARK(BM_Raw_glReadPixels)->Arg(0)->Arg(1)->ArgName("BGRA8_BGRA32F")->Unit(benchmark::kMillisecond);

// The buffers follow the format's size, so each row compares with the read-back rows of the same
// argument.
void BM_Raw_memcpy(benchmark::State& state) {
    const FormatCase& format = FormatOf(state);
    std::vector<uint8_t> source(ImageBytes(format), 7);
    std::vector<uint8_t> pixels(source.size());
    for (auto _ : state) {
        std::memcpy(pixels.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_Raw_memcpy)->Arg(0)->Arg(1)->ArgName("BGRA8_BGRA32F")->Unit(benchmark::kMillisecond);

void BM_SetRenderTarget_Unchanged(benchmark::State& state) {
    TextureParams texture =
        g_manager->CreateTexture(g_context, "", 256, 256, PF_BGRA8, nullptr, 0, false, false, nullptr);
    // Does the real work of attaching and binding before timing starts; the timed calls then
    // repeat exactly the same arguments.
    g_manager->SetRenderTarget(g_context, &texture, 0, false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(g_manager->SetRenderTarget(g_context, &texture, 0, false, false));
    // Takes the texture off as render target before it is freed, so the context is not left
    // drawing into a texture that has been handed back.
    g_manager->SetRenderTarget(g_context, nullptr, 0, false, false);
    g_manager->FreeTexture(texture);
}
BENCHMARK(BM_SetRenderTarget_Unchanged);

void BM_Raw_glBindFramebuffer(benchmark::State& state) {
    TextureParams texture =
        g_manager->CreateTexture(g_context, "", 256, 256, PF_BGRA8, nullptr, 0, false, false, nullptr);
    g_manager->SetRenderTarget(g_context, &texture, 0, false, false);
    // Takes the name of the framebuffer that SetRenderTarget has just bound. The raw calls bind
    // that same name again, so the holder's record of the draw binding stays true and nothing has
    // to be restored after the loop.
    const GLuint name = g_context->GetFramebuffer(GL_DRAW_FRAMEBUFFER_EXT)->GetID();
    for (auto _ : state)
        gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, name);
    g_manager->SetRenderTarget(g_context, nullptr, 0, false, false);
    g_manager->FreeTexture(texture);
}
BENCHMARK(BM_Raw_glBindFramebuffer);

} // namespace

int main(int argc, char** argv) {
    // Declared before the manager, so the host context outlives the manager and the context shared
    // with it.
    HostContext host;
    if (!host.Valid() || !host.MakeCurrent()) {
        std::fprintf(stderr, "no host GL context\n");
        return 1;
    }
    ResourceManagerGL manager;
    g_manager = &manager;
    g_context = static_cast<GLContextHolder*>(manager.GetSharedContext(GLContext{host.Get()}));
    // Replaces the host's context as the current one on this thread; the raw GL calls of the
    // benchmarks act on whichever context is current, so they need this to work on the manager's
    // textures and framebuffers.
    if (!g_context || !g_context->GetValid() || !g_context->MakeCurrent()) {
        std::fprintf(stderr, "no shared context\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, since they all use g_context, and before the manager is
    // destroyed on return.
    manager.ReleaseSharedContext(g_context);
    return 0;
}
