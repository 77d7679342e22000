// Bad input at every public slot, as a host meets the library: libGantry.so loaded at run
// time, the SDK headers only. Each case runs in a process of its own (a crash ends only that
// case), with caller buffers that end at a guard page, so a read or write past them faults.
// A case checks the failure result where the interface names one (null, false, an all-zero
// record, a status code) and that nothing breaks; then a normal frame (upload, program,
// read-back) must still work in the same process.
//
//   BadInputHost <path to libGantry.so> <group>    every case whose name starts with <group>
//   BadInputHost <path to libGantry.so> --list     the case names

#include "SdkHostSupport.h"

#include <GantryPlatform/CGL.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a table of named bad-input cases, each in a forked child. main picks the entries whose
// names start with the group. In the child, RunCase loads the library, makes a host context and a
// shared wrapper, and passes them to the case in an Env. After the case it gives back what is left
// of the Env and calls NormalFrame, which takes a fresh wrapper and must upload, read back and
// build a program. Failed checks show up in g_failures, which becomes the child's exit status, and
// main turns exit statuses and signals into the final count.
typedef IResourceManagerGLCreateTextureEx Manager;

// What a case works with, filled in by RunCase. RunCase also gives back the manager reference, the
// host context and the shared wrapper, so a case must leave the first two usable.
struct Env {
    Library lib;
    Manager* manager;
    CGLContextObj host;
    // Null means the case has already released the wrapper. A case that releases it must store
    // null here, or RunCase would release it a second time.
    IGLContext* shared;
};

// `size` bytes that end where an inaccessible page begins.
char* Guarded(size_t size) {
    // The block is pushed against the end of its last writable page. With 4096-byte pages, 256
    // bytes take one page plus the guard page and start at base + 3840. The start is therefore
    // aligned only as far as the size is: a whole number of elements keeps an element pointer
    // aligned. Blocks are not unmapped; they go when the child exits.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = (size + page - 1) / page;
    // Anonymous pages start zero-filled, so cases may hand a fresh block to the library as
    // readable input without writing to it first.
    char* base = static_cast<char*>(
        mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base == MAP_FAILED) std::abort();
    mprotect(base + pages * page, page, PROT_NONE);
    return base + pages * page - size;
}

// A NUL-terminated text of `length` copies of c, its terminator the last byte before a guard page.
const char* GuardedText(size_t length, char c) {
    char* text = Guarded(length + 1);
    std::memset(text, c, length);
    text[length] = '\0';
    return text;
}

// Compares the raw bytes of the whole record, padding included, so a failure result passes only if
// the record was cleared as a block.
bool IsZero(const TextureParams& t) {
    TextureParams zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&t, &zero, sizeof zero) == 0;
}

// One tight BGRA8 row is 8 * 4 = 32 bytes and the whole image 256. The strides used below, such as
// 31 and -31, are chosen to fall just short of that row.
const int kSide = 8;

// Pixels of kSide x kSide BGRA8 texels in a guarded block.
uint32_t* Pattern() {
    uint32_t* pixels = reinterpret_cast<uint32_t*>(Guarded(kSide * kSide * 4));
    // Each texel gets a different colour, so a swapped or shifted row shows in a byte comparison.
    // The largest product, 63 * 0x030507 = 0xBE3CB9, stays below the top byte, which remains 0xFF
    // throughout.
    for (int i = 0; i < kSide * kSide; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507);
    return pixels;
}

// Stride 0 stands for tight rows. The result is returned unchecked because some cases call this
// with the wrong context current, or none, and expect a record without a texture.
TextureParams Upload(Env& env, const char* name, uint32_t* pixels) {
    return env.manager->CreateTexture(env.shared, name, kSide, kSide, PF_BGRA8, pixels, 0, false, false,
                                      nullptr);
}

// With no #version line these compile as GLSL 1.10, where ftransform and gl_FragColor are built
// in, so the host context must offer the legacy language.
const char* const kVertex = "void main() { gl_Position = ftransform(); }";
const char* const kFragment = "void main() { gl_FragColor = vec4(1.0); }";

// All lengths are zero, so the texts are read up to their terminators, and the zero decoded
// lengths and check values go with plain, unencoded text. Like Upload, it passes back a failure
// for the caller to judge.
IGLShader* Program(Env& env) {
    return env.manager->CreateShader(env.shared, kVertex, kFragment, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     nullptr, 0);
}

// The frame every case ends with: the library must still do its work.
void NormalFrame(Env& env) {
    // A case may leave another context current, or none, so the host's is made current before a
    // wrapper is asked for.
    CHECK(CGLSetCurrentContext(env.host) == kCGLNoError);
    // Takes a wrapper of its own, because env.shared has been released by the time this runs. For
    // the same reason Upload and Program, which use env.shared, cannot serve here.
    IGLContext* context = env.manager->GetSharedContext(GLContext{env.host});
    CHECK(context != nullptr);
    // A failed CHECK does not stop the function, so the null wrapper has to be caught before it is
    // used.
    if (!context) return;
    CHECK(context->MakeCurrent());
    uint32_t* pixels = Pattern();
    TextureParams texture =
        env.manager->CreateTexture(context, "", kSide, kSide, PF_BGRA8, pixels, 0, false, false, nullptr);
    CHECK(texture.pTexture && texture.pTexture->isValid());
    // The read-back goes into a second guarded block of exactly 256 bytes, so the comparison
    // covers the content and the guard page covers the amount written.
    uint32_t* back = reinterpret_cast<uint32_t*>(Guarded(kSide * kSide * 4));
    CHECK(env.manager->DumpTexture(context, texture, kSide, kSide, 0, back));
    CHECK(std::memcmp(back, pixels, kSide * kSide * 4) == 0);
    IGLShader* shader = env.manager->CreateShader(context, kVertex, kFragment, nullptr, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, nullptr, 0);
    CHECK(shader && shader->isValid());
    // The shader and the texture go back while their context wrapper is still held; the wrapper
    // goes last.
    env.manager->FreeShader(shader);
    env.manager->FreeTexture(texture);
    env.manager->ReleaseSharedContext(context);
}

// ---- the cases

struct Case {
    // The part before the dot is the group. main matches by prefix, so a full name selects that
    // case alone, provided no other name begins with it.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must reach
    // all their state through the Env.
    void (*run)(Env&);
};

// Entries do not depend on each other's order or leftovers, since each gets a newly loaded library
// and new contexts in its own process.
const Case kCases[] = {
    // Interfaces and references.
    {"unknown.QueryInterfaceNullOutAndUnknownIdentity",
     [](Env& env) {
         CHECK(env.manager->QueryInterface(IID_GLTexture2, nullptr) != S_OK);
         // Starts out non-null, so finding null after the first refused query proves that the
         // callee cleared it.
         void* out = &out;
         const _GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
         CHECK(env.manager->QueryInterface(unknown, &out) == E_NOINTERFACE && out == nullptr);
         CHECK(env.lib.getLogger()->QueryInterface(unknown, &out) == E_NOINTERFACE && out == nullptr);
         CHECK(env.lib.getContextManager()->QueryInterface(unknown, &out) == E_NOINTERFACE && out == nullptr);
     }},
    {"unknown.ReleaseMoreThanReferenced",
     [](Env& env) {
         // The count starts at 1, the reference RunCase will release. AddRef makes it 2, the
         // releases then report 1, 0 and again 0: it must stop at zero, and the manager must stay
         // usable there.
         env.manager->AddRef();
         CHECK(env.manager->Release() == 1);
         CHECK(env.manager->Release() == 0);
         CHECK(env.manager->Release() == 0);
         env.manager->AddRef(); // the normal frame's reference
     }},

    // Contexts.
    {"context.SharedWithUnknownAndDestroyedContexts",
     [](Env& env) {
         // No context can be made to share with these: no wrapper, or one that wraps no context.
         int notAContext = 0;
         // A context that really existed but is destroyed before use, next to a pointer that never
         // was a context at all.
         CGLContextObj gone = MakeHostContext(nullptr);
         CGLDestroyContext(gone);
         const CGLContextObj bad[] = {reinterpret_cast<CGLContextObj>(&notAContext), gone};
         for (CGLContextObj host : bad) {
             IGLContext* context = env.manager->GetSharedContext(GLContext{host});
             // Two outcomes are accepted: no wrapper, or a wrapper around no context. A wrapper
             // that claims a live platform context would be wrong for either input.
             CHECK(!context || context->Context()->cglContext == nullptr);
             if (context) env.manager->ReleaseSharedContext(context);
         }
         CHECK(CGLSetCurrentContext(env.host) == kCGLNoError);
     }},
    {"context.ReleaseNullTwiceAndNeverHandedOut",
     [](Env& env) {
         env.manager->ReleaseSharedContext(nullptr);
         IGLContext* context = env.manager->GetSharedContext(GLContext{env.host});
         env.manager->ReleaseSharedContext(context);
         env.manager->ReleaseSharedContext(context);
         // The 64 bytes are zero, so a virtual call through this pointer would go through a null
         // table and crash. The manager has to recognise its own wrappers by address, without
         // calling into the argument.
         env.manager->ReleaseSharedContext(reinterpret_cast<IGLContext*>(Guarded(64)));
     }},
    {"context.WrapperSlotsWithBadArguments",
     [](Env& env) {
         IGLContext* context = env.shared;
         // The last argument is the number of values the caller has room for. The viewport has
         // four, so the calls below offer no array, room for one, and room for none.
         CHECK(!context->GetIntegerv(0x0BA2 /* GL_VIEWPORT */, nullptr, 4));
         int* one = reinterpret_cast<int*>(Guarded(sizeof(int)));
         CHECK(context->GetIntegerv(0x0BA2, one, 1)); // one value of four, nothing past it
         CHECK(!context->GetIntegerv(0x0BA2, one, 0));
         // The matrix has sixteen values but only two fit before the guard page. The result is
         // left open; writing a third value would fault.
         float* two = reinterpret_cast<float*>(Guarded(2 * sizeof(float)));
         context->GetFloatv(0x0BA6 /* GL_MODELVIEW_MATRIX */, two, 2);
         // Enumerants GL does not know, from here through the blend calls. No result is asked for,
         // only that the wrapper comes back from each.
         context->GetIntegerv(0xFFFF, one, 1);
         context->Enable(0xFFFF);
         context->Disable(0xFFFF);
         context->BlendEquationSeparate(0xFFFF, 0xFFFF);
         context->BlendFuncSeparate(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
         // A null shader is a valid request to unbind, so this one must report success.
         CHECK(context->BindShader(nullptr));
         context->BindBuffer(0xFFFF, nullptr);
         int kilobytes = -7;
         context->GetMemoryInfo(kilobytes);
         CHECK(context->ARB() != nullptr);
     }},

    // Creation.
    {"create.TextureWithBadSizesFormatsAndStrides",
     [](Env& env) {
         uint32_t* pixels = Pattern();
         // Zero, negative and extreme sizes. The last entry is 65536 * 65536 = 2^32 texels, a
         // product that wraps to 0 in 32-bit arithmetic and would make a huge image look empty.
         const int sizes[][2] = {{0, 8},
                                 {8, 0},
                                 {-1, 8},
                                 {8, -1},
                                 {INT_MAX, 1},
                                 {1, INT_MAX},
                                 {INT_MIN, INT_MIN},
                                 {1 << 16, 1 << 16}};
         for (const auto& size : sizes) {
             TextureParams t = env.manager->CreateTexture(env.shared, "", size[0], size[1], PF_BGRA8, nullptr,
                                                          0, false, false, nullptr);
             // Creation may fail with no texture or with a wrapper that reports itself invalid.
             // The record is handed back either way, so FreeTexture must accept both.
             CHECK(!t.pTexture || !t.pTexture->isValid());
             env.manager->FreeTexture(t);
         }
         // 2 and 5 lie inside the range 0 to 9 that the tight-row case below walks, but have no
         // texel size there; 10 is the first value past that range.
         const int formats[] = {-1, 2, 5, 10, 99, INT_MAX};
         for (int format : formats) {
             TextureParams t =
                 env.manager->CreateTexture(env.shared, "", kSide, kSide, static_cast<PixelFormat>(format),
                                            pixels, 0, false, false, nullptr);
             // A wrapper may still come back for an odd format, but then its record has to carry
             // the size that was asked for.
             CHECK(!t.pTexture || (t.nWidth == kSide && t.nHeight == kSide));
             env.manager->FreeTexture(t);
         }
         // Strides shorter than a row are refused; a negative one of a whole row reads the rows
         // upward from the caller's pointer, which then names the top row of the block.
         // (A huge stride is the caller's claim about its own memory: GL reads where it says.)
         const int strides[] = {-4, 1, 31, -31};
         for (int stride : strides) {
             TextureParams t = env.manager->CreateTexture(env.shared, "", kSide, kSide, PF_BGRA8, pixels,
                                                          stride, false, false, nullptr);
             // Only the upload is refused: the record must still hold a texture wrapper, and
             // whether that is valid is left open.
             CHECK(t.pTexture);
             env.manager->FreeTexture(t);
         }
         // The pointer is moved 7 * 8 = 56 texels, or 224 bytes, to the start of the last row in
         // memory. Eight rows at -32 bytes each then end at offset 0, so the reads stay inside the
         // block.
         TextureParams upward =
             env.manager->CreateTexture(env.shared, "", kSide, kSide, PF_BGRA8, pixels + (kSide - 1) * kSide,
                                        -kSide * 4, false, false, nullptr);
         CHECK(upward.pTexture && upward.pTexture->isValid());
         env.manager->FreeTexture(upward);
     }},
    {"create.TextureReadsExactlyTheCallersRows",
     [](Env& env) {
         // Every format with tight rows, the block ending right after the last texel.
         const int bytes[] = {4, 4, 0, 16, 16, 0, 1, 4, 8, 8};
         for (int format = 0; format < 10; ++format) {
             if (!bytes[format]) continue;
             // The odd width matters for one-byte texels. A row is 7 bytes, so the block is 35,
             // while GL's default unpack alignment of 4 would step 8 bytes per row and read up to
             // byte 39, into the guard page. The fault is the test here, so no result is checked.
             char* data = Guarded(static_cast<size_t>(7 * 5 * bytes[format]));
             TextureParams t = env.manager->CreateTexture(
                 env.shared, "", 7, 5, static_cast<PixelFormat>(format), data, 0, false, false, nullptr);
             env.manager->FreeTexture(t);
         }
     }},
    {"create.TextureNamesNullEmptyAndOverlong",
     [](Env& env) {
         uint32_t* pixels = Pattern();
         // Null and empty names, then lengths just below, at and just above 32, then a very long
         // one. Each long text ends at a guard page, so reading past its terminator faults.
         const char* names[] = {nullptr,
                                "",
                                GuardedText(31, 'a'),
                                GuardedText(32, 'b'),
                                GuardedText(33, 'c'),
                                GuardedText(100000, 'd')};
         for (const char* name : names) {
             bool needInit = false;
             TextureParams t = env.manager->CreateTexture(env.shared, name, kSide, kSide, PF_BGRA8, pixels, 0,
                                                          false, false, &needInit);
             // The name must not affect success: every one of these, null included, has to give a
             // valid texture.
             CHECK(t.pTexture && t.pTexture->isValid());
             env.manager->FreeTexture(t);
         }
         // Overlong names must work for buffers and queries as well, which are created through
         // calls of their own.
         IGLBuffer2* buffer =
             env.manager->CreateBuffer(env.shared, GuardedText(5000, 'e'), 16, 0x88E0, nullptr, nullptr);
         CHECK(buffer != nullptr);
         env.manager->FreeBuffer(buffer);
         IGLQueryObject* query = env.manager->CreateQueryObject(env.shared, GuardedText(5000, 'f'), nullptr);
         CHECK(query != nullptr);
         env.manager->FreeQuery(query);
     }},
    {"create.TextureFromNullAndBadFrames",
     [](Env& env) {
         // Without a frame there is nothing to describe, so the whole record must be zero, not
         // just its texture pointer.
         CHECK(IsZero(env.manager->CreateTexture(env.shared, "", nullptr, nullptr)));
         // The record itself sits against the guard page, so reading beyond its last field faults.
         // Its size is a multiple of its alignment, so the pointer is properly aligned.
         FrameParams* frame = reinterpret_cast<FrameParams*>(Guarded(sizeof(FrameParams)));
         // The pixels are real, which leaves the negative width and the unknown format as the
         // grounds for refusal.
         frame->pData = Pattern();
         frame->nWidth = -3;
         frame->nHeight = kSide;
         frame->nStride = 0;
         frame->eFormat = static_cast<PixelFormat>(42);
         TextureParams t = env.manager->CreateTexture(env.shared, "", frame, nullptr);
         CHECK(!t.pTexture);
         env.manager->FreeTexture(t);
     }},
    {"create.BuffersWithBadSizesAndUsage",
     [](Env& env) {
         const int sizes[] = {0, -1, INT_MIN, INT_MAX};
         for (int size : sizes) {
             IGLBuffer2* buffer = env.manager->CreateBuffer(env.shared, "", size, 0x88E0, nullptr, nullptr);
             // A negative size must not give a valid buffer. Zero and INT_MAX may go either way,
             // the latter depending on the memory at hand.
             CHECK(!buffer || !buffer->isValid() || size >= 0);
             env.manager->FreeBuffer(buffer);
         }
         IGLBuffer2* buffer = env.manager->CreateBuffer(env.shared, "", 16, 0xFFFF, nullptr, nullptr);
         env.manager->FreeBuffer(buffer);
     }},
    {"create.WithNullContext",
     [](Env& env) {
         // Each creation call must answer a null context with its own failure value: a zero record
         // for the texture, a null pointer for the others.
         CHECK(IsZero(env.manager->CreateTexture(nullptr, "", kSide, kSide, PF_BGRA8, nullptr, 0, false,
                                                 false, nullptr)));
         CHECK(env.manager->CreateBuffer(nullptr, "", 16, 0x88E0, nullptr, nullptr) == nullptr);
         CHECK(env.manager->CreateQueryObject(nullptr, "", nullptr) == nullptr);
         CHECK(env.manager->CreateShader(nullptr, kVertex, kFragment, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         nullptr, 0) == nullptr);
         CHECK(env.manager->WrapExternalTexture(nullptr, 1) == nullptr);
     }},
    {"create.WrapNamesThatAreNoTextures",
     [](Env& env) {
         const unsigned names[] = {0u, 12345u, 0xFFFFFFFFu};
         for (unsigned name : names) {
             IGLTexture2* wrapped = env.manager->WrapExternalTexture(env.shared, name);
             // Name 0 must be refused. For the other two names a wrapper or null are both
             // accepted.
             CHECK(wrapped == nullptr || name != 0);
             if (wrapped) {
                 // Textures are handed back by record, not by pointer, so the wrapper is placed in
                 // an otherwise zero record to be freed.
                 TextureParams t;
                 std::memset(&t, 0, sizeof t);
                 t.pTexture = wrapped;
                 env.manager->FreeTexture(t);
             }
         }
     }},

    // Shader texts.
    {"shader.NullEmptyAndHugeTexts",
     [](Env& env) {
         // The vertex and fragment texts are both required, and an empty text counts as a failure
         // too. The geometry text is optional: null is passed for it in the calls that succeed.
         CHECK(env.manager->CreateShader(env.shared, nullptr, kFragment, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         nullptr, 0) == nullptr);
         CHECK(env.manager->CreateShader(env.shared, kVertex, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         nullptr, 0) == nullptr);
         CHECK(env.manager->CreateShader(env.shared, "", "", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
                                         0) == nullptr);
         // A comment of 8 MB in front of a valid text.
         std::string huge = "//" + std::string(8 << 20, 'x') + "\n" + kFragment;
         // The comment is legal GLSL, so the 8,388,608 extra characters must change nothing and
         // the program has to build.
         IGLShader* shader = env.manager->CreateShader(env.shared, kVertex, huge.c_str(), nullptr, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, nullptr, 0);
         CHECK(shader && shader->isValid());
         env.manager->FreeShader(shader);
         // Texts that end at a guard page, with exact and with zero lengths.
         char* vertex = Guarded(std::strlen(kVertex));
         std::memcpy(vertex, kVertex, std::strlen(kVertex));
         char* fragment = Guarded(std::strlen(kFragment) + 1);
         std::memcpy(fragment, kFragment, std::strlen(kFragment) + 1);
         shader = env.manager->CreateShader(env.shared, vertex, fragment, nullptr,
                                            static_cast<int>(std::strlen(kVertex)), 0, 0, 0, 0, 0, 0, 0, 0,
                                            nullptr, 0);
         CHECK(shader && shader->isValid());
         env.manager->FreeShader(shader);
     }},
    {"shader.NegativeLengthsAndBadEncodings",
     [](Env& env) {
         const int lengths[] = {-1, INT_MIN};
         for (int length : lengths) {
             // Either outcome is accepted for a negative length, so the result goes straight to
             // FreeShader, which must also take null.
             IGLShader* shader = env.manager->CreateShader(env.shared, kVertex, kFragment, nullptr, length,
                                                           length, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
             env.manager->FreeShader(shader);
         }
         // "Encoded" texts the decoder must refuse, and decoded lengths beyond their grid.
         char* encoded = Guarded(16);
         std::memset(encoded, 'A', 16);
         const int decoded[] = {1, 4, 5, 1000, INT_MAX};
         for (int d : decoded) {
             // Combined with the decoded lengths this makes 5 * 3 = 15 attempts, and each must end
             // in null whatever check value comes with it.
             const long long checks[] = {0, -1, LLONG_MAX};
             for (long long check : checks)
                 CHECK(env.manager->CreateShader(env.shared, encoded, encoded, nullptr, 16, 16, 0, d, d, 0,
                                                 check, check, 0, nullptr, 0) == nullptr);
         }
         // Only the geometry text is encoded and bad here. Valid vertex and fragment texts must
         // not rescue the program.
         CHECK(env.manager->CreateShader(env.shared, kVertex, kFragment, encoded, 0, 0, 16, 0, 0, 1000, 0, 0,
                                         7, nullptr, 0) == nullptr);
     }},
    {"shader.UniformSlotsWithBadNamesAndValues",
     [](Env& env) {
         IGLShader* shader = Program(env);
         CHECK(shader != nullptr);
         if (!shader) return;
         // GL sets uniforms on the program in use, so the shader is bound before its setters are
         // tried.
         shader->Bind();
         // None of these names a uniform of the small program, so every setter below must report
         // false, even for a name of 100000 characters.
         const char* names[] = {nullptr, "", "missing", GuardedText(100000, 'u')};
         for (const char* name : names) {
             CHECK(!shader->SetInt1(name, 1));
             CHECK(!shader->SetInt2(name, 1, 2));
             CHECK(!shader->SetInt3(name, 1, 2, 3));
             CHECK(!shader->SetInt4(name, 1, 2, 3, 4));
             CHECK(!shader->SetFloat1(name, 1));
             CHECK(!shader->SetFloat2(name, 1, 2));
             CHECK(!shader->SetFloat3(name, 1, 2, 3));
             CHECK(!shader->SetFloat4(name, 1, 2, 3, 4));
             CHECK(!shader->SetMatf2(name, nullptr));
             CHECK(!shader->SetMatf3(name, nullptr));
             CHECK(!shader->SetMatf4(name, nullptr));
             CHECK(!shader->SetTex2D(name, nullptr));
             int location = 77;
             CHECK(!shader->GetAttribLocation(name, location));
         }
         // With no array to fill, the call must still return a count and write nothing.
         CHECK(shader->UniformParamsNames(nullptr) >= 0);
         // Unbinds the program first, so the shader is not in use when it is handed back.
         env.shared->BindShader(nullptr);
         env.manager->FreeShader(shader);

         // Uniforms that exist, given no matrix, a matrix ending at a guard page, values of
         // the wrong kind and no texture.
         const char* fragment = "uniform mat2 a; uniform mat3 b; uniform mat4 c; uniform sampler2D s;\n"
                                "uniform int i; uniform vec4 v;\n"
                                "void main() { gl_FragColor = texture2D(s, vec2(a[0][0] + b[0][0] + c[0][0]))"
                                " * float(i) * v; }\n";
         shader = env.manager->CreateShader(env.shared, kVertex, fragment, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            nullptr, 0);
         CHECK(shader && shader->isValid());
         if (!shader) return;
         shader->Bind();
         // The name is right this time, so the null matrix alone has to cause the refusal.
         CHECK(!shader->SetMatf2("a", nullptr));
         CHECK(!shader->SetMatf3("b", nullptr));
         CHECK(!shader->SetMatf4("c", nullptr));
         // Arrays of exactly 4, 9 and 16 floats: reading one value more than the matrix holds
         // would fault.
         CHECK(shader->SetMatf2("a", reinterpret_cast<float*>(Guarded(4 * sizeof(float)))));
         CHECK(shader->SetMatf3("b", reinterpret_cast<float*>(Guarded(9 * sizeof(float)))));
         CHECK(shader->SetMatf4("c", reinterpret_cast<float*>(Guarded(16 * sizeof(float)))));
         // A float setter on an int, an int setter on a vec4, a negative texture unit and a
         // missing texture. Results are left open, as only survival counts.
         shader->SetFloat4("i", 1, 2, 3, 4);
         shader->SetInt1("v", 3);
         shader->SetInt1("s", -1);
         shader->SetTex2D("s", nullptr);
         // Room for exactly six records, one per uniform a, b, c, s, i and v, so writing a seventh
         // would hit the guard page.
         GLShaderUniformInfo* infos =
             reinterpret_cast<GLShaderUniformInfo*>(Guarded(6 * sizeof(GLShaderUniformInfo)));
         CHECK(shader->UniformParamsNames(infos) == 6);
         env.shared->BindShader(nullptr);
         env.manager->FreeShader(shader);
     }},

    // Hand-backs.
    {"free.NullTwiceAndNeverHandedOut",
     [](Env& env) {
         // Handing back null counts as success for the calls that return a result.
         CHECK(env.manager->FreeShader(nullptr));
         CHECK(env.manager->FreeBuffer(nullptr));
         CHECK(env.manager->FreeQuery(nullptr));
         TextureParams zero;
         std::memset(&zero, 0, sizeof zero);
         env.manager->FreeTexture(zero);
         IGLShader* shader = Program(env);
         CHECK(env.manager->FreeShader(shader));
         // The second hand-back must also report success, so the manager has to cope with a
         // pointer it has already taken back.
         CHECK(env.manager->FreeShader(shader));
         TextureParams t = Upload(env, "twice", Pattern());
         // FreeTexture clears the record it is given, so the second call needs a copy that still
         // holds the old wrapper pointer.
         TextureParams copy = t;
         env.manager->FreeTexture(t);
         env.manager->FreeTexture(copy);
         IGLBuffer2* buffer = env.manager->CreateBuffer(env.shared, "", 16, 0x88E0, nullptr, nullptr);
         CHECK(env.manager->FreeBuffer(buffer));
         CHECK(env.manager->FreeBuffer(buffer));
         // Runs while env.shared is still held. Contexts in use must survive it, since RunCase
         // goes on to make use of that wrapper.
         env.manager->Free();
         env.manager->Free();
     }},
    {"free.OnAnotherContext",
     [](Env& env) {
         TextureParams t = Upload(env, "", Pattern());
         IGLShader* shader = Program(env);
         // A second host context, made current so that the texture, the shader and the wrapper go
         // back while theirs is not.
         CGLContextObj other = MakeHostContext(nullptr);
         CHECK(CGLSetCurrentContext(other) == kCGLNoError);
         env.manager->FreeTexture(t);
         env.manager->FreeShader(shader);
         env.manager->ReleaseSharedContext(env.shared);
         // The context is taken off the thread before it is destroyed.
         CHECK(CGLSetCurrentContext(nullptr) == kCGLNoError);
         CGLDestroyContext(other);
         // Tells RunCase that the wrapper is already gone.
         env.shared = nullptr;
     }},
    {"free.ClearWithBadContextsAndFlags",
     [](Env& env) {
         // The three calls try no context, every flag bit set, and no flag bit set.
         env.manager->ClearUnusedResourcesFromCache(nullptr, 0xFF);
         env.manager->ClearUnusedResourcesFromCache(env.shared, 0xFFFFFFFFu);
         env.manager->ClearUnusedResourcesFromCache(env.shared, 0);
     }},

    // Render targets and read-back.
    {"target.BadTargetsSamplesAndContexts",
     [](Env& env) {
         TextureParams t = env.manager->CreateTexture(env.shared, "", kSide, kSide, PF_BGRA8, nullptr, 0,
                                                      false, false, nullptr);
         CHECK(!env.manager->SetRenderTarget(nullptr, &t, 0, false, false));
         TextureParams zero;
         std::memset(&zero, 0, sizeof zero);
         // A record without a texture is refused, whereas the null record pointer further down is
         // a valid request and must succeed.
         CHECK(!env.manager->SetRenderTarget(env.shared, &zero, 0, false, false));
         // Sample counts no implementation offers. All bits set would also become -1 if narrowed
         // to a signed int, and so slip past a check for an upper limit.
         const unsigned long samples[] = {1u << 30, ~0ul};
         for (unsigned long s : samples)
             CHECK(!env.manager->SetRenderTarget(env.shared, &t, s, true, false));
         CHECK(env.manager->SetRenderTarget(env.shared, nullptr, 0, false, false));
         CHECK(!env.manager->DumpMultisampledRT(nullptr, &t));
         CHECK(!env.manager->DumpMultisampledRT(env.shared, nullptr));
         env.manager->DumpMultisampledRT(env.shared, &t); // not multisampled
         env.manager->FreeTexture(t);
     }},
    {"readback.BadSizesStridesAndBuffers",
     [](Env& env) {
         TextureParams t = Upload(env, "", Pattern());
         CHECK(!env.manager->DumpTexture(env.shared, t, kSide, kSide, 0, nullptr));
         CHECK(!env.manager->DumpTexture(nullptr, t, kSide, kSide, 0, Guarded(256)));
         TextureParams zero;
         std::memset(&zero, 0, sizeof zero);
         CHECK(!env.manager->DumpTexture(env.shared, zero, kSide, kSide, 0, Guarded(256)));
         // Width, height and stride. Against the 32-byte row, the strides 1, 30, 31 and -31 are
         // all too short; the remaining entries have a zero or negative size.
         const int refused[][3] = {{-1, kSide, 0},      {kSide, -1, 0},    {0, 0, 0},
                                   {INT_MIN, kSide, 0}, {kSide, kSide, 1}, {kSide, kSide, 31},
                                   {kSide, kSide, -31}, {kSide, kSide, 30}};
         for (const auto& s : refused)
             CHECK(!env.manager->DumpTexture(env.shared, t, s[0], s[1], s[2], Guarded(kSide * kSide * 4)));
         // Sizes beyond the texture read what it has, into a block of that size.
         CHECK(env.manager->DumpTexture(env.shared, t, INT_MAX, INT_MAX, 0, Guarded(kSide * kSide * 4)));
         // A negative stride writes the rows upward from the caller's pointer (the top row).
         char* block = Guarded(kSide * kSide * 4);
         // The pointer starts at byte 224, and seven steps of -32 bring the last row written to
         // byte 0.
         CHECK(env.manager->DumpTexture(env.shared, t, kSide, kSide, -kSide * 4,
                                        block + (kSide - 1) * kSide * 4));
         // Exactly as many bytes as the rows take: the last row ends at the guard page.
         CHECK(env.manager->DumpTexture(env.shared, t, kSide, kSide, 40,
                                        Guarded(40 * (kSide - 1) + kSide * 4)));
         // A part of the texture: two tight rows of 12 bytes, where stride 0 must follow the
         // requested width of 3 and not the texture's 8.
         CHECK(env.manager->DumpTexture(env.shared, t, 3, 2, 0, Guarded(3 * 2 * 4)));
         // Each plane receives one byte per texel, 8 * 8 = 64 bytes, and ends at a guard page of
         // its own.
         void* planes[4];
         for (void*& p : planes)
             p = Guarded(kSide * kSide);
         CHECK(env.manager->DumpTextureToPlanes(env.shared, t, kSide, kSide, 0, planes[0], planes[1],
                                                planes[2], planes[3]));
         env.manager->DumpTextureToPlanes(env.shared, t, kSide, kSide, 0, nullptr, nullptr, nullptr, nullptr);
         CHECK(!env.manager->DumpTextureToPlanes(env.shared, t, -kSide, kSide, 0, planes[0], planes[1],
                                                 planes[2], planes[3]));
         // A plane row takes 8 bytes, so a stride of 3 is too short even though the same planes
         // worked above.
         CHECK(!env.manager->DumpTextureToPlanes(env.shared, t, kSide, kSide, 3, planes[0], planes[1],
                                                 planes[2], planes[3]));
         // A null plane is skipped, so a single channel can be read alone. With all four null, as
         // tried above, the result is left open.
         CHECK(env.manager->DumpTextureToPlanes(env.shared, t, kSide, kSide, 0, nullptr, planes[1], nullptr,
                                                nullptr));
         env.manager->FreeTexture(t);
     }},

    // Wrapper objects.
    {"objects.TextureAndBufferSlotsWithBadArguments",
     [](Env& env) {
         TextureParams t = Upload(env, "", Pattern());
         IGLTexture2* texture = t.pTexture;
         // Creating a texture accepts null data, but replacing its content requires some.
         CHECK(!texture->SetData(PF_BGRA8, nullptr, 0));
         CHECK(!texture->SetData(static_cast<PixelFormat>(77), Pattern(), 0));
         texture->SetData(PF_BGRA8, Pattern(), -4);
         // A correct upload must still succeed after the refused ones, so a failure may not leave
         // the wrapper unusable.
         CHECK(texture->SetData(PF_BGRA8, Pattern(), 0));
         texture->SetFilter(0xFFFF);
         texture->SetWrapping(0xFFFF);
         env.manager->FreeTexture(t);

         IGLBuffer2* buffer = env.manager->CreateBuffer(env.shared, "", 16, 0x88E0, nullptr, nullptr);
         CHECK(buffer != nullptr);
         if (!buffer) return;
         CHECK(buffer->Bind(0x8892 /* GL_ARRAY_BUFFER */));
         char* bytes = Guarded(16);
         // Offset and length against a 16-byte buffer. {8, 16} would end at 24, and {16, 1} starts
         // right at the end. With LLONG_MAX, offset plus length overflows, so the range must be
         // judged without forming that sum.
         const long long ranges[][2] = {{-1, 4}, {0, -1}, {8, 16}, {LLONG_MAX, 1}, {1, LLONG_MAX}, {16, 1}};
         for (const auto& r : ranges) {
             CHECK(!buffer->SubData(r[0], r[1], bytes));
             CHECK(!buffer->GetSubData(r[0], r[1], bytes));
         }
         CHECK(!buffer->SubData(0, 16, nullptr));
         CHECK(!buffer->GetSubData(0, 16, nullptr));
         CHECK(buffer->SubData(0, 16, bytes));
         CHECK(buffer->GetSubData(0, 16, bytes));
         // Unmapping is valid only while mapped. The sequence below allows one mapping at a time:
         // a second Map gives null and leaves the first in place, so exactly one Unmap succeeds.
         CHECK(!buffer->Unmap());
         CHECK(buffer->Map(true, false) != nullptr);
         CHECK(buffer->Map(true, false) == nullptr);
         CHECK(buffer->Unmap());
         CHECK(!buffer->Unmap());
         buffer->Bind(0xFFFF);
         buffer->UnBind();
         env.manager->FreeBuffer(buffer);
     }},
    {"objects.QueriesOutOfOrder",
     [](Env& env) {
         IGLQueryObject* query = env.manager->CreateQueryObject(env.shared, "", nullptr);
         CHECK(query != nullptr);
         if (!query) return;
         long long result = -5;
         CHECK(!query->EndQuery());
         // A refused target must leave the query idle, or the valid BeginQuery on the next line
         // would fail as a nested one.
         CHECK(!query->BeginQuery(0xFFFF));
         CHECK(query->BeginQuery(0x8914 /* GL_SAMPLES_PASSED */));
         CHECK(!query->BeginQuery(0x8914));
         // No result can be fetched between begin and end, and asking must not end the query,
         // since EndQuery still has to succeed.
         CHECK(!query->GetQuery(result, true));
         CHECK(query->EndQuery());
         CHECK(!query->EndQuery());
         CHECK(query->GetQuery(result, true));
         env.manager->FreeQuery(query);
     }},

    // External contexts and locks.
    {"external.UnmatchedStartFinishGetRelease",
     [](Env& env) {
         const GLContext host{env.host};
         CHECK(!env.manager->FinishUsingExternalContext(host));
         env.manager->ReleaseExternalContext(nullptr);
         // An ordinary shared wrapper was never lent as an external one. It must be left alone,
         // because RunCase still has to release it.
         env.manager->ReleaseExternalContext(env.shared);
         CHECK(!env.manager->StartUsingExternalContext(GLContext{nullptr}));
         CHECK(!env.manager->FinishUsingExternalContext(GLContext{nullptr}));
         // A borrowing without a start counts a start of its own.
         IGLContext* unstarted = env.manager->GetExternalContext(host);
         CHECK(unstarted != nullptr);
         env.manager->ReleaseExternalContext(unstarted); // its finish
         // The release above used up the start that the borrowing had counted, so no start is left
         // to finish.
         CHECK(!env.manager->FinishUsingExternalContext(host));
         CHECK(CGLSetCurrentContext(env.host) == kCGLNoError);
         // A context that cannot be made current: started and finished without trouble, never lent.
         int notAContext = 0;
         const GLContext bogus{reinterpret_cast<CGLContextObj>(&notAContext)};
         env.manager->StartUsingExternalContext(bogus);
         CHECK(env.manager->GetExternalContext(bogus) == nullptr);
         env.manager->FinishUsingExternalContext(bogus);
         // One finish more than there were starts, which must do no harm for a context that never
         // worked either.
         env.manager->FinishUsingExternalContext(bogus);
         CHECK(CGLSetCurrentContext(env.host) == kCGLNoError);
         CHECK(env.manager->StartUsingExternalContext(host));
         IGLContext* borrowed = env.manager->GetExternalContext(host);
         CHECK(borrowed != nullptr);
         // With an explicit start, the release only returns the loan. The start stays counted
         // until the finish on the next line, which must therefore succeed once and only once.
         env.manager->ReleaseExternalContext(borrowed);
         CHECK(env.manager->FinishUsingExternalContext(host));
         CHECK(!env.manager->FinishUsingExternalContext(host));
         // The wrapper went with the last finish: handing it back again must not follow it.
         env.manager->ReleaseExternalContext(borrowed);
     }},
    {"external.UnmatchedLocks",
     [](Env& env) {
         const GLContext host{env.host};
         // Leaving a lock that was never entered must give a nonzero status, for a known context
         // and for null.
         CHECK(env.manager->UnlockByContext(host) != 0);
         CHECK(env.manager->UnlockByContext(GLContext{nullptr}) != 0);
         CHECK(env.manager->LockByContext(host) == 0);
         CHECK(env.manager->UnlockByContext(host) == 0);
         // The single lock was undone by the call before, so a further unlock has to fail again.
         CHECK(env.manager->UnlockByContext(host) != 0);
     }},

    // No context current, and the wrong one.
    {"current.NoContextCurrent",
     [](Env& env) {
         // The wrapper passed to the calls below is valid, but creation also needs its context to
         // be current on this thread.
         CHECK(CGLSetCurrentContext(nullptr) == kCGLNoError);
         TextureParams t = Upload(env, "", Pattern());
         CHECK(!t.pTexture);
         CHECK(Program(env) == nullptr);
         CHECK(env.manager->CreateBuffer(env.shared, "", 16, 0x88E0, nullptr, nullptr) == nullptr);
         // Here t holds no texture, because its upload was refused, so the read-back has two
         // reasons to fail.
         CHECK(!env.manager->DumpTexture(env.shared, t, kSide, kSide, 0, Guarded(kSide * kSide * 4)));
         env.manager->FreeTexture(t);
     }},
    {"current.HandBacksWithNoContextCurrent",
     [](Env& env) {
         TextureParams t = Upload(env, "", Pattern());
         IGLShader* shader = Program(env);
         CHECK(CGLSetCurrentContext(nullptr) == kCGLNoError);
         // Created while the context was current but returned without one, so the hand-backs
         // cannot count on being able to issue GL calls at once.
         env.manager->FreeTexture(t);
         env.manager->FreeShader(shader);
         env.manager->ReleaseSharedContext(env.shared);
         env.shared = nullptr;
     }},
    {"current.AnotherContextCurrent",
     [](Env& env) {
         CGLContextObj other = MakeHostContext(nullptr);
         CHECK(CGLSetCurrentContext(other) == kCGLNoError);
         TextureParams t = Upload(env, "", Pattern());
         // Creation must be refused rather than put the texture into whichever context happens to
         // be current.
         CHECK(!t.pTexture);
         CHECK(Program(env) == nullptr);
         env.manager->FreeTexture(t);
         CHECK(CGLSetCurrentContext(nullptr) == kCGLNoError);
         CGLDestroyContext(other);
     }},

    // The logger and the context bracket.
    {"logger.BadStreamsNodesAndRecords",
     [](Env& env) {
         IGlobalLogger* logger = env.lib.getLogger();
         CHECK(!logger->Subscribe(nullptr, LOG_INFO));
         CHECK(!logger->UnSubscribe(nullptr));
         std::ostringstream stream;
         CHECK(!logger->UnSubscribe(&stream));
         // The stream is a local, so it is unsubscribed before the lambda ends. Otherwise the
         // logger could be left holding a pointer to a dead object.
         logger->Subscribe(&stream, static_cast<ZoLogType>(99));
         logger->UnSubscribe(&stream);
         CHECK(!logger->OpenNode(nullptr));
         // The null node was refused, so nothing is open to close.
         CHECK(!logger->CloseNode());
         CHECK(logger->OpenNode(GuardedText(100000, 'n')));
         CHECK(logger->CloseNode());
         // The second entry pairs an unknown kind with a null value. It is reached only by the
         // Append call with count 2, whose result is left open.
         ZoLogInfoType kinds[] = {INFO_TEXT, static_cast<ZoLogInfoType>(42)};
         const char* values[] = {"text", nullptr};
         CHECK(!logger->Append(LOG_INFO, nullptr, values, 1));
         CHECK(!logger->Append(LOG_INFO, kinds, nullptr, 1));
         CHECK(!logger->Append(LOG_INFO, kinds, values, -1));
         logger->Append(LOG_INFO, kinds, values, 2);
         logger->Append(static_cast<ZoLogType>(99), kinds, values, 1);
         const char* long_values[] = {GuardedText(100000, 'v')};
         CHECK(logger->Append(LOG_INFO, kinds, long_values, 1));
     }},
    {"bracket.UnmatchedAndBadContexts",
     [](Env& env) {
         IContextManagerGL* bracket = env.lib.getContextManager();
         // Ends a use that was never begun.
         bracket->EndUseContext(0);
         bracket->BeginUseContext(nullptr);
         // The context pointer refers to 64 zero bytes, not to a real context object.
         GLContext unknown{reinterpret_cast<CGLContextObj>(Guarded(64))};
         bracket->BeginUseContext(&unknown);
         bracket->EndUseContext(-1);
         bracket->EndUseContext(INT_MAX);
         CHECK(CGLSetCurrentContext(env.host) == kCGLNoError);
     }},
};

int RunCase(const char* path, const Case& c) {
    Env env;
    std::memset(&env, 0, sizeof env);
    if (!Load(path, env.lib)) return 1;
    env.manager = static_cast<Manager*>(env.lib.getResourceManager());
    env.host = MakeHostContext(nullptr);
    CHECK(env.host && CGLSetCurrentContext(env.host) == kCGLNoError);
    // CHECK only records a failure, so setup stops here before a missing host context is used. The
    // test below does the same for the wrapper.
    if (g_failures) return 1;
    env.shared = env.manager->GetSharedContext(GLContext{env.host});
    CHECK(env.shared && env.shared->MakeCurrent());
    if (g_failures) return 1;
    c.run(env);
    if (env.shared) {
        // The case may have ended on another context, or on none, so the host's is made current
        // before the wrapper goes back.
        CGLSetCurrentContext(env.host);
        env.manager->ReleaseSharedContext(env.shared);
    }
    NormalFrame(env);
    // Gives up the one reference held for the run, while the host context still exists. The host
    // context is destroyed last, once it is no longer current.
    env.manager->Release();
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(env.host);
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <libGantry.so> <group> | --list\n", argv[0]);
        return 2;
    }
    const std::string group = argv[2];
    int ran = 0;
    std::vector<std::string> failed;
    for (const Case& c : kCases) {
        if (group == "--list") {
            std::printf("%s\n", c.name);
            continue;
        }
        // Compares only the first characters of the name: "create" selects every creation case,
        // while a group longer than the name cannot match.
        if (std::string(c.name).compare(0, group.size(), group) != 0) continue;
        ++ran;
        // Buffered output is written before the fork, since the child would otherwise inherit a
        // copy and could print it again.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // A hang becomes a death by SIGALRM after 60 seconds, which the parent reports like
            // any other signal.
            alarm(60);
            // The library is loaded only in the child, so the parent holds no GL state to pass on.
            // _exit leaves without running exit handlers or static destructors, so the status
            // reflects the checks alone.
            _exit(RunCase(argv[1], c));
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A signal is tested first, because the exit status means something only for a child that
        // exited by itself.
        if (WIFSIGNALED(status)) {
            std::fprintf(stderr, "%s: crashed with signal %d\n", c.name, WTERMSIG(status));
            failed.push_back(c.name);
        } else if (WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s: failed\n", c.name);
            failed.push_back(c.name);
        }
    }
    if (group == "--list") return 0;
    std::printf("%d cases, %zu failed\n", ran, failed.size());
    // A group that matches no case counts as a failure, so a mistyped name cannot look like a
    // pass.
    return ran > 0 && failed.empty() ? 0 : 1;
}
