// End to end: frames per second of the sample host's default chain (blur, grade, card)
// at 1920 x 1080, rendered through libGantry.so with its pooled objects, against the same
// chain in raw GL twice: with every object created and destroyed in each frame, and with
// every object created once and kept (the hand-written optimum, against which the pooled
// chain shows the library's whole overhead). One iteration is one frame: upload, three
// effects, read-back. All run in the same host context.
#include "GantryLibrary.h"
#include "HostGLContext.h"
#include "PixelPacking.h"
#include "RenderSession.h"
#include "TestPattern.h"
#include "e2e/RawGLChain.h"

#include "EffectCatalog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
const int kFramesPerCycle = 60;

HostGLContext* g_host = nullptr;
GantryLibrary* g_library = nullptr;

const FramePixels& Pattern() {
    static const FramePixels pixels = [] {
        FramePixels p;
        p.pixels = PixelPacking::Pack(TestPattern::Make(kWidth, kHeight), PF_BGRA8);
        p.width = kWidth;
        p.height = kHeight;
        p.format = PF_BGRA8;
        return p;
    }();
    return pixels;
}

void CountFrames(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The library: the first frame (compiling, allocating) runs before the timing, so every
// timed frame takes its textures, framebuffers, render buffers and programs from the pools.
void BM_E2E_DefaultChain_Library_Pooled(benchmark::State& state) {
    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<Effect*> chain;
    for (const std::string& name : KnownEffectNames()) {
        effects.emplace_back(CreateEffect(name));
        chain.push_back(effects.back().get());
    }
    RenderSession session(g_library->Manager(), g_host->Get(), RenderSession::Mode::Shared, chain);
    std::string error;
    FrameReadback out;
    if (!session.Begin(error) || !session.RenderFrame(Pattern(), 0.0, false, out, error))
        return state.SkipWithError(error.c_str());
    int frame = 1;
    for (auto _ : state) {
        if (!session.RenderFrame(Pattern(), double(frame++ % kFramesPerCycle) / kFramesPerCycle, false, out,
                                 error))
            return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.pixels.data());
    }
    CountFrames(state);
    state.SetLabel("baseline=BM_E2E_DefaultChain_RawGL_CreateDestroy,BM_E2E_DefaultChain_RawGL_Kept");
}
BENCHMARK(BM_E2E_DefaultChain_Library_Pooled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// With kept objects the first frame, which creates them, runs before the timing, as the
// library's does; created and destroyed per frame, every frame is timed alike.
void RawChain(benchmark::State& state, RawGLChain::Objects objects) {
    g_host->MakeCurrent();
    RawGLChain chain(objects);
    std::string error;
    if (!chain.Load(GANTRY_EFFECT_SHADERS, error)) return state.SkipWithError(error.c_str());
    std::vector<uint8_t> out;
    int frame = 0;
    auto render = [&] {
        return chain.RenderFrame(Pattern().pixels.data(), kWidth, kHeight,
                                 double(frame++ % kFramesPerCycle) / kFramesPerCycle, out);
    };
    if (objects == RawGLChain::Objects::Kept && !render())
        return state.SkipWithError("GL error in the raw chain");
    for (auto _ : state) {
        if (!render()) return state.SkipWithError("GL error in the raw chain");
        benchmark::DoNotOptimize(out.data());
    }
    CountFrames(state);
}

void BM_E2E_DefaultChain_RawGL_CreateDestroy(benchmark::State& state) {
    RawChain(state, RawGLChain::Objects::PerFrame);
}
BENCHMARK(BM_E2E_DefaultChain_RawGL_CreateDestroy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_E2E_DefaultChain_RawGL_Kept(benchmark::State& state) {
    RawChain(state, RawGLChain::Objects::Kept);
}
BENCHMARK(BM_E2E_DefaultChain_RawGL_Kept)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    HostGLContext host;
    GantryLibrary library;
    std::string error;
    if (!host.Create(error) || !library.Load(GANTRY_LIBRARY_PATH, error)) {
        std::fprintf(stderr, "e2e_bench: %s\n", error.c_str());
        return 1;
    }
    g_host = &host;
    g_library = &library;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    library.ReleaseManager();
    return 0;
}
