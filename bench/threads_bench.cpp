// How the resource manager scales with threads: one thread against four, each thread on a
// private context of its own (GetSharedContext with no host context), sharing the one
// manager. llvmpipe runs with LP_NUM_THREADS=1 (set before GL is loaded, unless the
// environment sets it), one rasteriser thread, so that the figures show the manager rather
// than the rasteriser's worker pool. llvmpipe rasterises the contexts of one display one
// scene at a time, whatever the setting; the raw GL rows show how far threads can go on it,
// and make bench runs the frame rows once more on softpipe, which renders each context on
// its own thread.
//
//   PooledCycle: a named 1920 x 1080 CreateTexture answered by the pool, then FreeTexture
//   Frame:       upload of a 1920 x 1080 BGRA8 frame, one draw into a pooled target
//                through a pooled program, read-back of the target (DumpTexture)
//   RawGLFrame:  the same frame in raw GL on a context of the thread's own, its objects
//                made once and kept: what the driver itself allows threads to reach
//
// Time is wall time per iteration of all threads together (Google Benchmark's real time
// over the iterations of every thread), so the four-thread row against the one-thread row
// is the inverse of the speed-up.

#include <benchmark/benchmark.h>

#include <GantryPlatform/CGL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "HostContext.h"
#include "TestProgram.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

ResourceManagerGL* g_manager = nullptr;

const char* const kVertex = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }";
const char* const kFragment = "uniform sampler2D uSource;\n"
                              "void main() { gl_FragColor = texture2D(uSource, gl_TexCoord[0].xy).bgra; }";

const std::vector<uint8_t>& Pattern() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 4);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<uint8_t>(i * 13 + (i >> 10));
        return p;
    }();
    return pixels;
}

// A private context of the manager, current on the calling thread for one benchmark run.
class ThreadContext {
public:
    ThreadContext()
        : context(static_cast<GLContextHolder*>(g_manager->GetSharedContext(GLContext{nullptr}))) {
        if (context && !context->MakeCurrent()) context = nullptr;
    }
    ~ThreadContext() {
        if (!context) return;
        g_manager->ReleaseSharedContext(context);
        // Released on this thread, so that another thread may make it current next time.
        CGLSetCurrentContext(nullptr);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    GLContextHolder* context;
};

TextureParams NamedFrameTexture(GLContextHolder* context) {
    return g_manager->CreateTexture(context, "frame", kWidth, kHeight, PF_BGRA8, nullptr, 0, false, false,
                                    nullptr);
}

void PooledCycle(benchmark::State& state) {
    ThreadContext thread;
    if (!thread.context) return state.SkipWithError("no private context");
    TextureParams first = NamedFrameTexture(thread.context);
    g_manager->FreeTexture(first);
    for (auto _ : state) {
        TextureParams texture = NamedFrameTexture(thread.context);
        benchmark::DoNotOptimize(texture.pTexture);
        g_manager->FreeTexture(texture);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Threads_PooledCycle_OneThread(benchmark::State& state) {
    PooledCycle(state);
}
BENCHMARK(BM_Threads_PooledCycle_OneThread)->Threads(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Threads_PooledCycle(benchmark::State& state) {
    PooledCycle(state);
    state.SetLabel("baseline=BM_Threads_PooledCycle_OneThread");
}
BENCHMARK(BM_Threads_PooledCycle)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One frame: upload, draw, read-back. False on a failure of the library.
bool RenderFrame(GLContextHolder* context, std::vector<uint8_t>& out) {
    TextureParams input =
        g_manager->CreateTexture(context, nullptr, kWidth, kHeight, PF_BGRA8,
                                 const_cast<uint8_t*>(Pattern().data()), 0, false, false, nullptr);
    TextureParams target = g_manager->CreateTexture(context, nullptr, kWidth, kHeight, PF_BGRA8, nullptr, 0,
                                                    false, false, nullptr);
    IGLShader* shader =
        g_manager->CreateShader(context, kVertex, kFragment, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    bool ok = input.pTexture && target.pTexture && shader &&
              g_manager->SetRenderTarget(context, &target, 0, false, false);
    if (ok) {
        static const float corners[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};
        static const float texCoords[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
        gl.Viewport(0, 0, kWidth, kHeight);
        context->BindShader(shader);
        ok = shader->SetTex2D("uSource", input.pTexture);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.VertexPointer(4, GL_FLOAT, 0, corners);
        gl.TexCoordPointer(4, GL_FLOAT, 0, texCoords);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        context->BindShader(static_cast<IGLShader*>(nullptr));
        ok = ok && g_manager->DumpTexture(context, target, kWidth, kHeight, kWidth * 4, out.data());
    }
    g_manager->FreeShader(shader);
    g_manager->FreeTexture(input);
    g_manager->FreeTexture(target);
    return ok;
}

// Times `render` (false: the frame failed) after one untimed frame: the first frame compiles
// and allocates, the timed ones take everything from the pools or the kept objects.
template <class Render> void TimeFrames(benchmark::State& state, Render render) {
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    if (!render(out)) return state.SkipWithError("the frame failed");
    for (auto _ : state) {
        if (!render(out)) return state.SkipWithError("the frame failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void Frames(benchmark::State& state) {
    ThreadContext thread;
    if (!thread.context) return state.SkipWithError("no private context");
    TimeFrames(state, [&](std::vector<uint8_t>& out) { return RenderFrame(thread.context, out); });
}

void BM_Threads_Frame_OneThread(benchmark::State& state) {
    Frames(state);
}
BENCHMARK(BM_Threads_Frame_OneThread)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Threads_Frame(benchmark::State& state) {
    Frames(state);
    state.SetLabel("baseline=BM_Threads_Frame_OneThread,BM_Threads_RawGLFrame");
}
BENCHMARK(BM_Threads_Frame)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);


// The frame's GL work without the library: a context of the thread's own (no sharing, as a
// private context), the input texture, the target with its framebuffer and the program
// made once; each frame uploads, draws and reads back.
class RawGLFrame {
public:
    RawGLFrame() {
        if (!host.Valid() || !host.MakeCurrent()) return;
        GLuint textures[2] = {0, 0};
        gl.GenTextures(2, textures);
        input = textures[0];
        target = textures[1];
        for (GLuint texture : textures) {
            gl.BindTexture(GL_TEXTURE_2D, texture);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          nullptr);
        }
        gl.GenFramebuffersEXT(1, &framebuffer);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target, 0);
        program = MakeProgram(kVertex, kFragment);
        gl.UseProgramObjectARB(program);
        gl.Uniform1iARB(gl.GetUniformLocationARB(program, "uSource"), 0);
        gl.BindTexture(GL_TEXTURE_2D, input);
        gl.Viewport(0, 0, kWidth, kHeight);
        static const float corners[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};
        static const float texCoords[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.VertexPointer(4, GL_FLOAT, 0, corners);
        gl.TexCoordPointer(4, GL_FLOAT, 0, texCoords);
        ready = program != 0 && gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    }
    ~RawGLFrame() {
        if (!host.Valid()) return;
        gl.UseProgramObjectARB(0);
        gl.DeleteObjectARB(program);
        gl.DeleteFramebuffersEXT(1, &framebuffer);
        const GLuint textures[2] = {input, target};
        gl.DeleteTextures(2, textures);
        CGLSetCurrentContext(nullptr);
    }
    RawGLFrame(const RawGLFrame&) = delete;
    RawGLFrame& operator=(const RawGLFrame&) = delete;

    bool Ready() const { return ready; }
    // The target's first pixel as read back, so that the work cannot be skipped.
    void Render(std::vector<uint8_t>& out) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         Pattern().data());
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    }

private:
    HostContext host;
    GLuint input = 0;
    GLuint target = 0;
    GLuint framebuffer = 0;
    GLuint program = 0;
    bool ready = false;
};

void RawGLFrames(benchmark::State& state) {
    RawGLFrame frame;
    if (!frame.Ready()) return state.SkipWithError("the raw GL frame could not be set up");
    TimeFrames(state, [&](std::vector<uint8_t>& out) {
        frame.Render(out);
        return true;
    });
}

void BM_Threads_RawGLFrame_OneThread(benchmark::State& state) {
    RawGLFrames(state);
}
BENCHMARK(BM_Threads_RawGLFrame_OneThread)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Threads_RawGLFrame(benchmark::State& state) {
    RawGLFrames(state);
    state.SetLabel("baseline=BM_Threads_RawGLFrame_OneThread");
}
BENCHMARK(BM_Threads_RawGLFrame)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The question every CreateTexture asks before anything else, alone: which context is
// current on this thread (CGLGetCurrentContext). Beside the pooled cycle, it shows whether
// that question lets four threads run at once, whatever the manager does.
void CurrentContextQuestion(benchmark::State& state) {
    ThreadContext thread;
    if (!thread.context) return state.SkipWithError("no private context");
    for (auto _ : state)
        benchmark::DoNotOptimize(CGLGetCurrentContext());
    state.SetItemsProcessed(state.iterations());
}

void BM_Threads_CurrentContextQuestion_OneThread(benchmark::State& state) {
    CurrentContextQuestion(state);
}
BENCHMARK(BM_Threads_CurrentContextQuestion_OneThread)->Threads(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Threads_CurrentContextQuestion(benchmark::State& state) {
    CurrentContextQuestion(state);
    state.SetLabel("baseline=BM_Threads_CurrentContextQuestion_OneThread");
}
BENCHMARK(BM_Threads_CurrentContextQuestion)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Before Mesa is loaded. A value in the environment wins, so that the rasteriser's other
    // settings can be compared.
    setenv("LP_NUM_THREADS", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        ResourceManagerGL manager;
        g_manager = &manager;
        benchmark::RunSpecifiedBenchmarks();
        g_manager = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
