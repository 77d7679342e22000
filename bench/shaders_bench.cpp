// Shader costs an effect pays: setting an unchanged uniform every frame (against a raw
// glUniform4f of the same value, the baseline), and decoding an encoded 16 KB text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/ShaderDecoder.h"
#include "HostContext.h"
#include "ShaderEncoder.h"

namespace {

// Eight uniforms; the one set is looked up last, as the table searches in order.
const char* const kVertex = "void main() { gl_Position = gl_Vertex; }\n";
const char* const kFragment = R"(
uniform float a; uniform vec2 b; uniform vec3 c; uniform vec4 d;
uniform float e; uniform vec2 f; uniform vec3 g; uniform vec4 tint;
void main() { gl_FragColor = vec4(a) + vec4(b, b) + vec4(c, e) + d + vec4(f, g.xy) + tint; }
)";

// A host context with a holder and a built program, current for the benchmark's run.
struct ShaderSetup {
    ShaderSetup() {
        if (!host.Valid() || !host.MakeCurrent()) return;
        holder.Attach(GLContext{host.Get()});
        if (!holder.Initialize(false)) return;
        ok = shader.Init(&holder, kVertex, std::strlen(kVertex), kFragment, std::strlen(kFragment), nullptr,
                         0);
        shader.Bind();
    }
    ~ShaderSetup() {
        shader.Free();
        CGLSetCurrentContext(nullptr);
    }
    HostContext host;
    GLContextHolder holder;
    GLShader shader;
    bool ok = false;
};

void BM_SetFloat4Unchanged(benchmark::State& state) {
    ShaderSetup s;
    if (!s.ok) return state.SkipWithError("no program");
    s.shader.SetFloat4("tint", 0.25f, 0.5f, 0.75f, 1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.shader.SetFloat4("tint", 0.25f, 0.5f, 0.75f, 1.0f));
}
BENCHMARK(BM_SetFloat4Unchanged);

void BM_RawUniform4fBaseline(benchmark::State& state) {
    ShaderSetup s;
    if (!s.ok) return state.SkipWithError("no program");
    const GLint location = gl.GetUniformLocationARB(s.shader.GetID(), "tint");
    for (auto _ : state)
        gl.Uniform4fARB(location, 0.25f, 0.5f, 0.75f, 1.0f);
}
BENCHMARK(BM_RawUniform4fBaseline);

void BM_DoDecode16KB(benchmark::State& state) {
    std::mt19937 rng(7);
    std::string plain(16 * 1024, '\0');
    for (char& ch : plain)
        ch = static_cast<char>(' ' + rng() % 95);
    EncodedShader enc;
    if (!EncodeShader(plain.data(), plain.size(), enc)) return state.SkipWithError("encoding failed");
    ShaderDecoder decoder;
    for (auto _ : state) {
        int length = 0;
        char* text = decoder.DoDecode(enc.text.data(), enc.length, enc.decodedLength, enc.checkValue, length);
        benchmark::DoNotOptimize(text);
        delete[] text;
    }
    // Throughput in bytes of encoded text read.
    state.SetBytesProcessed(int64_t(state.iterations()) * enc.length);
}
BENCHMARK(BM_DoDecode16KB);

} // namespace

BENCHMARK_MAIN();
