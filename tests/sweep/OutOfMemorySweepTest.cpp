// GL_OUT_OF_MEMORY at every allocating GL entry, in every step of an effect's frame (shared
// context, upload, buffer and query, encoded program, a 4-sample render target with depth,
// resolve, read-back, hand-backs), failing once, twice and always. One test per step, failure
// count and logging switch; it sweeps every allocating entry that its step calls, each on a
// fresh manager. After each armed frame: the failing operation gave its failure result or succeeded
// through its retry (then with the right pixels), the pools hold only live objects and no
// record stays in use, the next normal frame draws the right pixels, and after the last
// Release no GL object of the manager is left in the share group. Crashes and leaks are the
// AddressSanitizer run's to see.

#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <functional>
#include <string>
#include <vector>

#include "MissingFeatures.h"
#include "ResourcesFixture.h"
#include "ShaderEncoder.h"

namespace {

enum Step {
    kShared,
    kUpload,
    kBufferAndQuery,
    kProgram,
    kTarget,
    kResolve,
    kReadBack,
    kHandBack,
    kStepCount
};
const char* const kStepNames[kStepCount] = {"Shared", "Upload",  "BufferAndQuery", "Program",
                                            "Target", "Resolve", "ReadBack",       "HandBack"};

// The entries that allocate GL objects or their storage: textures, buffers, render buffers,
// framebuffers, queries, shader and program creation, compile and link.
const char* const kAllocatingEntries[] = {
    "glGenTextures",
    "glTexImage2D",
    "glGenBuffersARB",
    "glBufferDataARB",
    "glGenRenderbuffersEXT",
    "glRenderbufferStorageEXT",
    "glRenderbufferStorageMultisampleEXT",
    "glGenFramebuffersEXT",
    "glGenQueriesARB",
    "glCreateShaderObjectARB",
    "glCreateProgramObjectARB",
    "glCompileShaderARB",
    "glLinkProgramARB",
};

constexpr int kSide = 16;
const char* const kVertex = "void main() { gl_Position = ftransform(); }";
const char* const kFragment = "uniform sampler2D source;\n"
                              "void main() { gl_FragColor = texture2D(source, gl_FragCoord.xy / 16.0); }\n";

struct Failure {
    int step;
    int times;    // 1, 2, or -1: always
    bool logging; // dynamic logging on: the library then reads GL's errors after more calls
};

std::string FailureName(const ::testing::TestParamInfo<Failure>& info) {
    const int times = info.param.times;
    return std::string(kStepNames[info.param.step]) +
           (times < 0    ? "Always"
            : times == 1 ? "Once"
                         : "Twice") +
           (info.param.logging ? "Logging" : "");
}

class OutOfMemorySweep : public ResourcesTest, public ::testing::WithParamInterface<Failure> {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        for (uint32_t i = 0; i < kSide * kSide; ++i)
            source.push_back(0xFF000000u | i * 0x00010307u % 0x00FFFFFFu);
        ASSERT_TRUE(EncodeShader(kVertex, std::strlen(kVertex), vertex));
        ASSERT_TRUE(EncodeShader(kFragment, std::strlen(kFragment), fragment));
        // A driver without 4-sample render buffers: the library refuses them, and the frame
        // renders single-sampled without the resolve.
        if (!HasSamples(4)) samples = 0;
        isProgram = reinterpret_cast<GLboolean (*)(GLuint)>(eglGetProcAddress("glIsProgram"));
        isShader = reinterpret_cast<GLboolean (*)(GLuint)>(eglGetProcAddress("glIsShader"));
        ASSERT_TRUE(isProgram && isShader);
    }

    // One frame; `before(step)` runs ahead of every step. False when a step failed (what the
    // frame had obtained is handed back all the same); pixels holds what was read back.
    bool Frame(const std::function<void(int)>& before, std::vector<uint32_t>& pixels) {
        before(kShared);
        GLContextHolder* context = Shared();
        if (!context) return false;
        bool ok = context->MakeCurrent() && manager->LockByContext(*context->Context()) == 0;
        TextureParams input{}, target{};
        IGLBuffer2* buffer = nullptr;
        IGLQueryObject* query = nullptr;
        IGLShader* shader = nullptr;

        if (ok) {
            before(kUpload);
            input = manager->CreateTexture(context, "input", kSide, kSide, PF_BGRA8, source.data(), 0, false,
                                           false, nullptr);
            target = manager->CreateTexture(context, "target", kSide, kSide, PF_BGRA8, nullptr, 0, false,
                                            false, nullptr);
            // Callers test the objects: a failed creation may still hand out an invalid one.
            ok = input.pTexture && input.pTexture->isValid() && target.pTexture && target.pTexture->isValid();
        }
        if (ok) {
            before(kBufferAndQuery);
            buffer = manager->CreateBuffer(context, "pixels", 1024, GL_STREAM_DRAW, source.data(), nullptr);
            query = manager->CreateQueryObject(context, "samples", nullptr);
            ok = buffer && query && buffer->isValid() && query->isValid();
        }
        if (ok) {
            before(kProgram);
            shader = manager->CreateShader(context, vertex.text.data(), fragment.text.data(), nullptr,
                                           vertex.length, fragment.length, 0, vertex.decodedLength,
                                           fragment.decodedLength, 0, vertex.checkValue, fragment.checkValue,
                                           0, nullptr, 0);
            ok = shader && shader->isValid();
        }
        if (ok) {
            before(kTarget);
            if (samples == 0) {
                EXPECT_FALSE(manager->SetRenderTarget(context, &target, 4, true, false));
            }
            ok = manager->SetRenderTarget(context, &target, static_cast<unsigned long>(samples), true, false);
            if (ok) {
                gl.Viewport(0, 0, kSide, kSide);
                gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                ok = context->BindShader(shader) && shader->SetTex2D("source", input.pTexture);
                gl.Begin(GL_QUADS);
                gl.Vertex3f(-1, -1, 0);
                gl.Vertex3f(1, -1, 0);
                gl.Vertex3f(1, 1, 0);
                gl.Vertex3f(-1, 1, 0);
                gl.End();
                context->BindShader(static_cast<IGLShader*>(nullptr));
            }
        }
        if (ok) {
            before(kResolve);
            ok = samples == 0 || manager->DumpMultisampledRT(context, &target);
        }
        if (ok) {
            before(kReadBack);
            pixels.assign(source.size(), 0);
            ok = manager->DumpTexture(context, target, kSide, kSide, 0, pixels.data());
        }

        before(kHandBack);
        manager->SetRenderTarget(context, nullptr, 0, false, false);
        if (shader) manager->FreeShader(shader);
        if (query) manager->FreeQuery(query);
        if (buffer) manager->FreeBuffer(buffer);
        if (target.pTexture) manager->FreeTexture(target);
        if (input.pTexture) manager->FreeTexture(input);
        manager->UnlockByContext(*context->Context());
        manager->ReleaseSharedContext(context);
        return ok;
    }

    // Every record holds a live object and none is handed out.
    template <class Pool> void ExpectIdleAndLive(const Pool& pool, const char* what) {
        for (const auto& record : pool) {
            EXPECT_EQ(0, record.nRef) << what << " still in use";
            ASSERT_NE(nullptr, record.pObject) << what;
            EXPECT_NE(0u, record.pObject->GetID()) << what << " without a GL object";
        }
    }
    void ExpectPoolsIdleAndLive() {
        ExpectIdleAndLive(manager->vTextures, "texture");
        ExpectIdleAndLive(manager->vBuffers, "buffer");
        ExpectIdleAndLive(manager->vQueries, "query");
        ExpectIdleAndLive(manager->vShaders, "program");
        ExpectIdleAndLive(manager->vFBOs, "framebuffer");
        ExpectIdleAndLive(manager->vRenderBuffers, "render buffer");
    }

    // The shareable objects of the host's share group among the first names (the host itself
    // makes none).
    int ObjectsInShareGroup() {
        int objects = 0;
        for (GLuint name = 1; name < 200; ++name)
            objects += (gl.IsTexture(name) == GL_TRUE) + (gl.IsBufferARB(name) == GL_TRUE) +
                       (gl.IsRenderbufferEXT(name) == GL_TRUE) + (isProgram(name) == GL_TRUE) +
                       (isShader(name) == GL_TRUE);
        return objects;
    }

    int WrongPixels(const std::vector<uint32_t>& pixels) const {
        if (pixels.size() != source.size()) return static_cast<int>(source.size());
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i] != source[i];
        return wrong;
    }

    // The entries each step calls in a normal frame, counted on a manager of its own.
    std::vector<std::string> EntriesCalledIn(int step) {
        std::vector<std::string> called;
        std::vector<uint32_t> pixels;
        std::vector<std::vector<uint64_t>> counts(kStepCount);
        auto count = [&](int next) {
            if (next > 0)
                for (const char* entry : kAllocatingEntries)
                    counts[static_cast<size_t>(next - 1)].push_back(interposer->Calls(entry));
            interposer->ResetCounts();
        };
        EXPECT_TRUE(Frame(count, pixels));
        count(kStepCount);
        const std::vector<uint64_t>& ofStep = counts.at(static_cast<size_t>(step));
        for (size_t i = 0; i < ofStep.size(); ++i)
            if (ofStep[i] > 0) called.push_back(kAllocatingEntries[i]);
        return called;
    }

    int samples = 4;
    std::vector<uint32_t> source;
    EncodedShader vertex, fragment;
    GLboolean (*isProgram)(GLuint) = nullptr;
    GLboolean (*isShader)(GLuint) = nullptr;
};

// Guards against a GL allocation failure anywhere in a frame that crashes, reports success for
// a broken object, leaves a broken or busy record in a pool, spoils the next frame or leaks GL
// objects past the last Release.
TEST_P(OutOfMemorySweep, FrameFailsCleanlyOrRetriesAndTheNextFrameIsRight) {
    const Failure failure = GetParam();
    if (failure.logging) CaptureLog();
    if (failure.step == kResolve && samples == 0) {
        // No resolve to fail; the frames' refusal of 4 samples is checked all the same.
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(Frame([](int) {}, pixels));
        GANTRY_SKIP_WITHOUT_SAMPLES(4);
    }
    manager->AddRef();
    const std::vector<std::string> entries = EntriesCalledIn(failure.step);
    ASSERT_FALSE(entries.empty()) << "the step allocates nothing: the sweep would test nothing";
    EXPECT_EQ(0ul, manager->Release());
    ASSERT_EQ(0, ObjectsInShareGroup());

    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        manager = std::make_unique<TestManager>();
        manager->AddRef();

        std::vector<uint32_t> pixels;
        const bool armedFrame = Frame(
            [&](int step) {
                if (step == failure.step) interposer->FailNext(entry, failure.times);
            },
            pixels);
        interposer->FailNext(entry, 0);
        DrainErrors();
        if (armedFrame) {
            EXPECT_EQ(0, WrongPixels(pixels)) << "a frame that succeeded drew the wrong pixels";
        }
        ExpectPoolsIdleAndLive();

        EXPECT_TRUE(Frame([](int) {}, pixels)) << "the next normal frame failed";
        EXPECT_EQ(0, WrongPixels(pixels)) << "the next normal frame drew the wrong pixels";
        ExpectPoolsIdleAndLive();

        EXPECT_EQ(0ul, manager->Release());
        ASSERT_TRUE(host->MakeCurrent());
        EXPECT_EQ(0, ObjectsInShareGroup()) << "GL objects left after the last Release";
    }
    if (samples == 0) GANTRY_SKIP_WITHOUT_SAMPLES(4);
}

// The steps that allocate GL objects (the shared context, the read-back and the hand-backs
// allocate none), each failing once, twice and always, with dynamic logging off and on.
std::vector<Failure> AllFailures() {
    std::vector<Failure> all;
    for (int step : {kUpload, kBufferAndQuery, kProgram, kTarget, kResolve})
        for (int times : {1, 2, -1})
            for (bool logging : {false, true})
                all.push_back({step, times, logging});
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, OutOfMemorySweep, ::testing::ValuesIn(AllFailures()), FailureName);

} // namespace
