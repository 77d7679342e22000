// Costs of the texture wrapper's hot paths against the raw GL calls they stand for.
//
//   Bind of a texture that is still bound       vs  glBindTexture
//   SetFilter with the value already set        vs  the two glTexParameteri it saves
//   SetData of a 1920 x 1080 BGRA8 image        vs  glTexSubImage2D of the same pixels,
//                                                    and memcpy of the same bytes (the
//                                                    machine's limit for moving them)
//
// All run in one host context made through the platform library, as a host makes it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "HostContext.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
// The cast comes first so that the product is formed in size_t: 1920 * 1080 * 4 = 8294400 bytes,
// the size of one BGRA8 frame.
const size_t kImageBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// Borrowed from main, which sets it before the benchmarks run; it points at a local there, so it
// is valid only while main is running them.
GLContextHolder* g_holder = nullptr;

// Built on the first call and shared by the upload and memcpy benchmarks, so all of them move the
// same bytes. Each takes its reference before its loop, which keeps the fill out of the timing.
// Values wrap at 256: byte 37 holds 259 - 256 = 3.
std::vector<uint8_t>& Image() {
    static std::vector<uint8_t> image = [] {
        std::vector<uint8_t> pixels(kImageBytes);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7);
        return pixels;
    }();
    return image;
}

// Nothing else is bound between passes, so from the second pass on, the texture asked for is the
// one already bound. No pixels move, so 16 x 16 is enough.
void BM_Bind_StillBound(benchmark::State& state) {
    GLTexture texture;
    texture.Init(g_holder, GL_RGBA8, 16, 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(texture.Bind());
    texture.Free();
}
BENCHMARK(BM_Bind_StillBound);

void BM_Raw_glBindTexture(benchmark::State& state) {
    GLuint name = 0;
    gl.GenTextures(1, &name);
    for (auto _ : state)
        gl.BindTexture(GL_TEXTURE_2D, name);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &name);
}
BENCHMARK(BM_Raw_glBindTexture);

void BM_SetFilter_Unchanged(benchmark::State& state) {
    GLTexture texture;
    texture.Init(g_holder, GL_RGBA8, 16, 16);
    // Sets the value before timing starts, so that even the first timed call asks for no change.
    texture.SetFilter(GL_LINEAR);
    for (auto _ : state)
        benchmark::DoNotOptimize(texture.SetFilter(GL_LINEAR));
    texture.Free();
}
BENCHMARK(BM_SetFilter_Unchanged);

void BM_Raw_glTexParameteri_MinMag(benchmark::State& state) {
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    for (auto _ : state) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &name);
}
BENCHMARK(BM_Raw_glTexParameteri_MinMag);

// Init makes the storage once, outside the loop; a pass only replaces the pixels.
void BM_SetData_1080p_BGRA8(benchmark::State& state) {
    GLTexture texture;
    texture.Init(g_holder, GL_RGBA8, kWidth, kHeight);
    std::vector<uint8_t>& image = Image();
    for (auto _ : state)
        benchmark::DoNotOptimize(texture.SetData(PF_BGRA8, image.data(), 0));
    // Runs after the loop, so its wait is not in the measured time; it drains uploads still queued
    // before the texture is freed and the next benchmark starts.
    gl.Finish();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
    texture.Free();
}
BENCHMARK(BM_SetData_1080p_BGRA8)->Unit(benchmark::kMicrosecond);

void BM_Raw_glTexSubImage2D_1080p_BGRA8(benchmark::State& state) {
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    // Null pixels allocate storage without an upload, leaving only the transfer to the loop. On a
    // little-endian machine this format and type read the bytes as B, G, R, A.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  nullptr);
    std::vector<uint8_t>& image = Image();
    for (auto _ : state)
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         image.data());
    gl.Finish();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &name);
}
BENCHMARK(BM_Raw_glTexSubImage2D_1080p_BGRA8)->Unit(benchmark::kMicrosecond);

void BM_Memcpy_1080p_BGRA8(benchmark::State& state) {
    std::vector<uint8_t>& image = Image();
    // The vector zero-fills its bytes, so the target's memory has already been written once before
    // the first timed copy.
    std::vector<uint8_t> target(kImageBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), image.data(), kImageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_Memcpy_1080p_BGRA8)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    HostContext host;
    if (!host.Valid() || !host.MakeCurrent()) {
        std::fprintf(stderr, "objects_bench: no GL context\n");
        return 1;
    }
    // Needs the host context made current above. The holder is declared after the host, so it is
    // destroyed first on every return.
    GLContextHolder holder;
    if (!holder.Attach(GLContext{host.Get()}) || !holder.Initialize(false)) {
        std::fprintf(stderr, "objects_bench: the context failed its capability test\n");
        return 1;
    }
    g_holder = &holder;

    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; anything left over ends the program
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CGLSetCurrentContext(nullptr);
    return 0;
}
