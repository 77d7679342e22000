// The road of one render, from a host program built apart from the library with another
// compiler, against the SDK headers and the platform library only. It loads
// libGantry.so at run time and renders one effect frame the way an effect does:
// a context shared with the host's, an uploaded image, a program whose fragment text
// was encoded at build time, a multisampled render target with depth, the resolve and
// the read-back, compared with a reference computed here on the CPU. Then everything is
// handed back, the manager released, and the host's share group must hold no object
// the library made.
//
//   RoadHost <path to libGantry.so> render           dynamic logging off
//   RoadHost <path to libGantry.so> render-logging   on, in a temporary home: every GL
//                                                    error counts and the log must hold
//                                                    no warning or error record
//
// The host's own GL calls (drawing, checks) go through entry points it asks EGL for.

#include "SdkHostSupport.h"

#include <GantryPlatform/CGL.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EncodedRoadFragment.h"

namespace {

const int kWidth = 64;
const int kHeight = 48;
const char* const kVertex = "void main() {\n"
                            "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                            "    gl_Position = gl_Vertex;\n"
                            "}\n";

// ---- The host's GL, resolved through EGL (which the platform library has loaded).

typedef void (*AnyFunction)();
typedef AnyFunction (*GetProcAddressFunction)(const char*);

struct HostGL {
    decltype(&glViewport) Viewport;
    decltype(&glClearColor) ClearColor;
    decltype(&glClear) Clear;
    decltype(&glEnable) Enable;
    decltype(&glDisable) Disable;
    decltype(&glBegin) Begin;
    decltype(&glEnd) End;
    decltype(&glTexCoord2f) TexCoord2f;
    decltype(&glVertex3f) Vertex3f;
    decltype(&glGetError) GetError;
    decltype(&glGetIntegerv) GetIntegerv;
    decltype(&glIsTexture) IsTexture;
    PFNGLISBUFFERPROC IsBuffer;
    PFNGLISRENDERBUFFERPROC IsRenderbuffer;
    PFNGLISPROGRAMPROC IsProgram;
    PFNGLISSHADERPROC IsShader;
};

template <class Function>
bool Resolve(GetProcAddressFunction getProcAddress, const char* name, Function& out) {
    out = reinterpret_cast<Function>(getProcAddress(name));
    if (!out) std::fprintf(stderr, "no GL entry point %s\n", name);
    return out != nullptr;
}

bool LoadHostGL(HostGL& gl) {
    GetProcAddressFunction getProcAddress =
        reinterpret_cast<GetProcAddressFunction>(dlsym(RTLD_DEFAULT, "eglGetProcAddress"));
    if (!getProcAddress) return false;
    bool ok = true;
#define GANTRY_ROAD_RESOLVE(member) ok = Resolve(getProcAddress, "gl" #member, gl.member) && ok
    GANTRY_ROAD_RESOLVE(Viewport);
    GANTRY_ROAD_RESOLVE(ClearColor);
    GANTRY_ROAD_RESOLVE(Clear);
    GANTRY_ROAD_RESOLVE(Enable);
    GANTRY_ROAD_RESOLVE(Disable);
    GANTRY_ROAD_RESOLVE(Begin);
    GANTRY_ROAD_RESOLVE(End);
    GANTRY_ROAD_RESOLVE(TexCoord2f);
    GANTRY_ROAD_RESOLVE(Vertex3f);
    GANTRY_ROAD_RESOLVE(GetError);
    GANTRY_ROAD_RESOLVE(GetIntegerv);
    GANTRY_ROAD_RESOLVE(IsTexture);
    GANTRY_ROAD_RESOLVE(IsBuffer);
    GANTRY_ROAD_RESOLVE(IsRenderbuffer);
    GANTRY_ROAD_RESOLVE(IsProgram);
    GANTRY_ROAD_RESOLVE(IsShader);
#undef GANTRY_ROAD_RESOLVE
    return ok;
}

// A quad over the whole target at depth z, texture coordinates 0 to 1.
void DrawQuad(const HostGL& gl, float z) {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex3f(-1, -1, z);
    gl.TexCoord2f(1, 0);
    gl.Vertex3f(1, -1, z);
    gl.TexCoord2f(1, 1);
    gl.Vertex3f(1, 1, z);
    gl.TexCoord2f(0, 1);
    gl.Vertex3f(-1, 1, z);
    gl.End();
}

// ---- The image and its reference.

// BGRA8 words, bottom row first: every channel differs from pixel to pixel.
std::vector<uint32_t> SourceImage() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t blue = static_cast<uint32_t>(4 * x) & 0xFF;
            const uint32_t green = static_cast<uint32_t>(5 * y) & 0xFF;
            const uint32_t red = static_cast<uint32_t>(3 * (x + y)) & 0xFF;
            const uint32_t alpha = static_cast<uint32_t>(128 + x) & 0xFF;
            pixels[static_cast<size_t>(y * kWidth + x)] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    return pixels;
}

// What the effect makes of a pixel: its colour inverted, fully opaque.
uint32_t Reference(uint32_t source) {
    return 0xFF000000u | (~source & 0x00FFFFFFu);
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF);
        const int db = static_cast<int>((b >> shift) & 0xFF);
        if (da - db > 1 || db - da > 1) return false;
    }
    return true;
}

// ---- The host's side of the library.

// Set when the driver lacks 4-sample render buffers: the run then reports itself skipped
// (kSkipped) unless a check failed.
bool g_samplesRefused = false;
const int kSkipped = 77;

int Result() {
    if (g_failures) return 1;
    if (g_samplesRefused) std::fprintf(stderr, "skipped: the context offers no 4-sample render buffers\n");
    return g_samplesRefused ? kSkipped : 0;
}

// One effect frame on the manager's context shared with the host's, handed back at its end.
void RenderFrame(IResourceManagerGL* manager, IResourceManagerGLExternalContext* locks, CGLContextObj host,
                 const HostGL& gl) {
    IGLContext* context = manager->GetSharedContext(GLContext{host});
    CHECK(context != nullptr);
    if (!context) return;
    CHECK(context->MakeCurrent());
    CHECK(context->Context()->cglContext != host);
    const GLContext own = *context->Context();
    CHECK(locks->LockByContext(own) == 0);

    std::vector<uint32_t> source = SourceImage();
    bool needInit = false;
    TextureParams image = manager->CreateTexture(context, "road-source", kWidth, kHeight, PF_BGRA8,
                                                 &source[0], 0, false, &needInit);
    CHECK(image.pTexture != nullptr && needInit);
    TextureParams target =
        manager->CreateTexture(context, "", kWidth, kHeight, PF_BGRA8, nullptr, 0, false, nullptr);
    CHECK(target.pTexture != nullptr);
    IGLShader* shader =
        manager->CreateShader(context, kVertex, kRoadFragment, nullptr, 0, kRoadFragmentLength, 0, 0,
                              kRoadFragmentDecodedLength, 0, 0, kRoadFragmentCheck, 0, nullptr, 0);
    CHECK(shader != nullptr && shader->isValid());
    if (!image.pTexture || !target.pTexture || !shader) return;

    // Four samples and depth: the inverted image near, the plain one behind it. A driver
    // without 4-sample render buffers: the library refuses them, and the road goes on
    // single-sampled and without the resolve.
    GLint most = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &most);
    const bool multisampled = most >= 4;
    if (!multisampled) {
        CHECK(!manager->SetRenderTarget(context, &target, 4, true, false));
        g_samplesRefused = true;
    }
    CHECK(manager->SetRenderTarget(context, &target, multisampled ? 4 : 0, true, false));
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    CHECK(context->BindShader(shader));
    CHECK(shader->SetTex2D("image", image.pTexture));
    CHECK(shader->SetFloat1("invert", 1.0f));
    DrawQuad(gl, 0.0f);
    CHECK(shader->SetFloat1("invert", 0.0f));
    DrawQuad(gl, 0.5f);
    CHECK(context->BindShader(static_cast<IGLShader*>(nullptr)));
    gl.Disable(GL_DEPTH_TEST);
    CHECK(gl.GetError() == GL_NO_ERROR);

    if (multisampled) CHECK(manager->DumpMultisampledRT(context, &target));
    std::vector<uint32_t> result(source.size(), 0);
    CHECK(manager->DumpTexture(context, target, kWidth, kHeight, kWidth * 4, &result[0]));
    int wrong = 0;
    for (size_t i = 0; i < result.size(); ++i)
        if (!Near(Reference(source[i]), result[i]) && wrong++ < 5)
            std::fprintf(stderr, "pixel %d,%d: 0x%08x, expected 0x%08x\n", static_cast<int>(i % kWidth),
                         static_cast<int>(i / kWidth), result[i], Reference(source[i]));
    CHECK(wrong == 0);

    CHECK(manager->FreeShader(shader));
    manager->FreeTexture(image);
    manager->FreeTexture(target);
    CHECK(image.pTexture == nullptr && target.pTexture == nullptr);
    CHECK(locks->UnlockByContext(own) == 0);
    manager->ReleaseSharedContext(context);
}

// Every name up to `last` is free in the share group: nothing the library made is left.
void CheckNoObjectLeft(const HostGL& gl) {
    const GLuint last = 1024;
    int left = 0;
    for (GLuint name = 1; name <= last; ++name) {
        const bool used = gl.IsTexture(name) || gl.IsBuffer(name) || gl.IsRenderbuffer(name) ||
                          gl.IsProgram(name) || gl.IsShader(name);
        if (used && left++ < 5) std::fprintf(stderr, "GL object %u is left\n", name);
    }
    CHECK(left == 0);
}

int Road(const char* path) {
    Library lib;
    if (!Load(path, lib)) return 1;
    CGLContextObj host = MakeHostContext(nullptr);
    CHECK(host != nullptr);
    HostGL gl;
    CHECK(host && CGLSetCurrentContext(host) == kCGLNoError && LoadHostGL(gl));
    if (g_failures) return 1;

    IResourceManagerGL* manager = lib.getResourceManager();
    void* level = nullptr;
    CHECK(manager->QueryInterface(IID_ResourceManagerGLExternalContext, &level) == S_OK && level);
    if (!level) return 1;
    IResourceManagerGLExternalContext* locks = static_cast<IResourceManagerGLExternalContext*>(level);
    CHECK(locks->Release() == 1);

    RenderFrame(manager, locks, host, gl);

    // The last reference: every idle object and the shared context go.
    CHECK(CGLSetCurrentContext(host) == kCGLNoError);
    CHECK(manager->Release() == 0);
    CHECK(CGLGetCurrentContext() == host);
    CheckNoObjectLeft(gl);

    CHECK(dlclose(lib.handle) == 0);
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(host);
    return Result();
}

int RoadWithLogging(const char* path) {
    LoggingHome home;
    CHECK(home.Create("gantry-road"));
    if (g_failures) return 1;
    Road(path);
    const std::string log = home.ReadLog();
    CHECK(log.compare(0, 17, "LOGGING STARTED [") == 0);
    // The road ran with the library's checks on: a GL error, an incomplete framebuffer
    // or an object still handed out at the end would have left a record here. The one
    // record allowed is the refusal of 4 samples on a driver without them.
    const std::string refusal = "with 4 samples is above the context's limits";
    int refusals = 0;
    for (const char* level : {"\nWARNING:", "\nERROR:  "}) {
        for (size_t at = log.find(level); at != std::string::npos; at = log.find(level, at + 1)) {
            const std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
            if (line.find(refusal) != std::string::npos) {
                ++refusals;
                continue;
            }
            CHECK(false);
            std::fprintf(stderr, "%s\n", line.substr(0, 300).c_str());
        }
    }
    CHECK(refusals == (g_samplesRefused ? 1 : 0));
    return Result();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "render") == 0) return Road(argv[1]);
    if (argc >= 3 && std::strcmp(argv[2], "render-logging") == 0) return RoadWithLogging(argv[1]);
    std::fprintf(stderr, "usage: %s <libGantry.so> render | render-logging\n", argv[0]);
    return 2;
}
