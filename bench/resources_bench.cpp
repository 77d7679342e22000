// Cost of the resource manager's pools: a pooled texture cycle (a named CreateTexture that
// the pool answers, then FreeTexture) against the raw GL cycle it saves, and how a pooled
// request and the eviction pass grow with the number of idle records that do not match.
//
// Read the pooled figures against BM_RawTextureCycle of the same size and format, measured
// in the same run, and against the same cycle of movit's ResourcePool (create_2d_texture
// answered by its free list, then release_2d_texture) in the same context, where
// libmovit-dev is installed.

#include <benchmark/benchmark.h>

#include <GantryPlatform/CGL.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "HostContext.h"
#ifdef GANTRY_HAVE_MOVIT
#include "peer/MovitTexturePool.h"
#endif

namespace {

class BenchManager : public ResourceManagerGL {
public:
    using ResourceManagerGL::ClearUnusedResources;
    using ResourceManagerGL::FindUnusedResource;
    using ResourceManagerGL::vTextures;
};

struct Setup {
    Setup() {
        host = std::make_unique<HostContext>();
        host->MakeCurrent();
        manager = std::make_unique<BenchManager>();
        context = static_cast<GLContextHolder*>(manager->GetSharedContext(GLContext{host->Get()}));
        // The manager's GL calls go to the context current on the thread: make it the one
        // the requests name.
        context->MakeCurrent();
    }
    ~Setup() {
        manager.reset();
        CGLSetCurrentContext(nullptr);
        host.reset();
    }
    std::unique_ptr<HostContext> host;
    std::unique_ptr<BenchManager> manager;
    GLContextHolder* context = nullptr;
};

PixelFormat FormatArg(int64_t value) {
    return value == 0 ? PF_BGRA8 : PF_BGRA32F;
}

void SizeLabel(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                   (FormatArg(state.range(2)) == PF_BGRA8 ? " BGRA8" : " BGRA32F"));
}

// The GL cycle a pool hit saves: a new texture with storage of that size, then deleted.
void BM_RawTextureCycle(benchmark::State& state) {
    Setup setup;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const bool isFloat = FormatArg(state.range(2)) != PF_BGRA8;
    for (auto _ : state) {
        GLuint name = 0;
        gl.GenTextures(1, &name);
        gl.BindTexture(GL_TEXTURE_2D, name);
        gl.TexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F_ARB : GL_RGBA8, width, height, 0, GL_BGRA,
                      isFloat ? GL_FLOAT : GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.DeleteTextures(1, &name);
    }
    gl.Finish();
    SizeLabel(state);
}

// A named request that the pool answers, and its hand-back.
void BM_PooledTextureCycle(benchmark::State& state) {
    Setup setup;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const PixelFormat format = FormatArg(state.range(2));
    TextureParams first = setup.manager->CreateTexture(setup.context, "frame", width, height, format, nullptr,
                                                       0, false, false, nullptr);
    setup.manager->FreeTexture(first);
    for (auto _ : state) {
        TextureParams texture = setup.manager->CreateTexture(setup.context, "frame", width, height, format,
                                                             nullptr, 0, false, false, nullptr);
        benchmark::DoNotOptimize(texture.pTexture);
        setup.manager->FreeTexture(texture);
    }
    if (setup.manager->vTextures.size() != 1) state.SkipWithError("the pool did not answer the request");
    SizeLabel(state);
}

#ifdef GANTRY_HAVE_MOVIT
// The peer's cycle in the same context and of the same sizes: a request its free list
// answers, and the hand-back.
void BM_Peer_MovitTextureCycle(benchmark::State& state) {
    Setup setup;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const bool isFloat = FormatArg(state.range(2)) != PF_BGRA8;
    {
        MovitTexturePool pool;
        pool.Release(pool.Create(isFloat, width, height));
        for (auto _ : state) {
            const unsigned int texture = pool.Create(isFloat, width, height);
            benchmark::DoNotOptimize(texture);
            pool.Release(texture);
        }
    }
    SizeLabel(state);
}
#endif

// The question every operation that works in a context asks before it starts: is the
// caller's context current on this thread (EGL's answer, remembered while the driver's
// current context stays the same). Read against the peer's whole cycle: it puts a floor
// under any pooled cycle of ours.
void BM_CurrentContextQuestion(benchmark::State& state) {
    Setup setup;
    const CGLContextObj context = setup.context->GetContext().cglContext;
    for (auto _ : state)
        benchmark::DoNotOptimize(CGLIsContextCurrent(context));
    if (!CGLIsContextCurrent(context)) state.SkipWithError("the context is not current");
#ifdef GANTRY_HAVE_MOVIT
    state.SetLabel("baseline=BM_Peer_MovitTextureCycle/256/256/0");
#endif
}

// Idle textures that no request of the benchmark matches.
void FillWithIdleRecords(Setup& setup, int64_t count) {
    std::vector<TextureParams> made;
    made.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        made.push_back(setup.manager->CreateTexture(setup.context, ("idle-" + std::to_string(i)).c_str(), 4,
                                                    4, PF_BGRA8, nullptr, 0, false, false, nullptr));
    for (TextureParams& texture : made)
        setup.manager->FreeTexture(texture);
}

void BM_PooledRequestAmongIdleRecords(benchmark::State& state) {
    Setup setup;
    FillWithIdleRecords(setup, state.range(0));
    TextureParams first = setup.manager->CreateTexture(setup.context, "frame", 256, 256, PF_BGRA8, nullptr, 0,
                                                       false, false, nullptr);
    setup.manager->FreeTexture(first);
    for (auto _ : state) {
        TextureParams texture = setup.manager->CreateTexture(setup.context, "frame", 256, 256, PF_BGRA8,
                                                             nullptr, 0, false, false, nullptr);
        benchmark::DoNotOptimize(texture.pTexture);
        setup.manager->FreeTexture(texture);
    }
    state.SetComplexityN(state.range(0));
    state.SetLabel("baseline=BM_PooledRequestAmongIdleRecords/10");
}

// What a creation that the pool cannot answer does before it makes the GL object: the
// eviction pass and a search that finds nothing.
void BM_PoolMissAmongIdleRecords(benchmark::State& state) {
    Setup setup;
    FillWithIdleRecords(setup, state.range(0));
    const TextureData::InfoRec info{512, 512, PF_BGRA8};
    const GLContext context = setup.context->GetContext();
    for (auto _ : state) {
        GLTexture* texture = nullptr;
        setup.manager->ClearUnusedResources(setup.context);
        benchmark::DoNotOptimize(
            setup.manager->FindUnusedResource(setup.manager->vTextures, texture, context, info, "", nullptr));
    }
    state.SetComplexityN(state.range(0));
    state.SetLabel("baseline=BM_PoolMissAmongIdleRecords/10");
}

void BM_EvictionPassAmongIdleRecords(benchmark::State& state) {
    Setup setup;
    FillWithIdleRecords(setup, state.range(0));
    for (auto _ : state)
        setup.manager->ClearUnusedResources(setup.context);
    if (setup.manager->vTextures.size() != static_cast<size_t>(state.range(0)))
        state.SkipWithError("the pass freed records it should have kept");
    state.SetComplexityN(state.range(0));
    state.SetLabel("baseline=BM_EvictionPassAmongIdleRecords/10");
}

void TextureSizes(benchmark::internal::Benchmark* b) {
    for (int64_t format : {0, 1})
        for (auto size : {std::pair<int64_t, int64_t>{256, 256}, {1920, 1080}, {3840, 2160}})
            b->Args({size.first, size.second, format});
}

// Pools of 10 to 10000 idle records, to show how the walk grows with them; each count is
// reported against the 10 records of the same benchmark.
void IdleRecordCounts(benchmark::internal::Benchmark* b) {
    for (int64_t count : {10, 100, 1000, 10000})
        b->Arg(count);
    b->Unit(benchmark::kMicrosecond)->Complexity();
}

BENCHMARK(BM_RawTextureCycle)->Apply(TextureSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PooledTextureCycle)->Apply(TextureSizes)->Unit(benchmark::kMicrosecond);
#ifdef GANTRY_HAVE_MOVIT
BENCHMARK(BM_Peer_MovitTextureCycle)->Apply(TextureSizes)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_CurrentContextQuestion);
BENCHMARK(BM_PooledRequestAmongIdleRecords)->Apply(IdleRecordCounts);
BENCHMARK(BM_PoolMissAmongIdleRecords)->Apply(IdleRecordCounts);
BENCHMARK(BM_EvictionPassAmongIdleRecords)->Apply(IdleRecordCounts);

} // namespace

BENCHMARK_MAIN();
