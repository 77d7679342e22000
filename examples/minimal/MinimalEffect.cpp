// The smallest complete use of the library, from a host's and an effect's side at once:
// the host's own context, the manager from libGantry.so, a context shared with the host's,
// a texture from pixels, a program from encoded texts, a render target, the read-back,
// and the hand-back of everything. Prints "ok" when the read-back is the inverted input.
//
//   gantry-minimal-effect [PATH-TO-libGantry.so]
//
// Without an argument it loads GANTRY_LIBRARY, which its build sets to the library's
// installed path (examples/package/CMakeLists.txt), else libGantry.so from the loader's
// search path.
#include <Gantry/GLMesh.h>
#include <Gantry/Gantry.h>
#include <GantryPlatform/CGL.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>

#include "encoded/invert_frag.h" // kInvertFrag, kInvertFragLength, ...DecodedLength, ...Check
#include "encoded/quad_vert.h"   // kQuadVert, ...

#ifndef GANTRY_LIBRARY
#define GANTRY_LIBRARY "libGantry.so"
#endif

int main(int argc, char** argv) {
    // 1. The host's context, made with the platform library and current on this thread.
    const CGLPixelFormatAttribute attributes[] = {kCGLPFAAccelerated, kCGLPFAAlphaSize, 8, 0};
    CGLPixelFormatObj format = nullptr;
    CGLContextObj host = nullptr;
    int formats = 0;
    if (CGLChoosePixelFormat(attributes, &format, &formats) != kCGLNoError || !format ||
        CGLCreateContext(format, nullptr, &host) != kCGLNoError) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    CGLReleasePixelFormat(format);
    CGLSetCurrentContext(host);

    // 2. The library, loaded at run time, and its manager at the newest interface level.
    void* library = dlopen(argc > 1 ? argv[1] : GANTRY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    GetResourceManagerGLFunc getManager =
        library ? reinterpret_cast<GetResourceManagerGLFunc>(dlsym(library, "GetResourceManagerGL"))
                : nullptr;
    if (!getManager) {
        std::fprintf(stderr, "cannot load %s: %s\n", argc > 1 ? argv[1] : GANTRY_LIBRARY, dlerror());
        return 1;
    }
    IResourceManagerGL* first = getManager();
    void* newest = nullptr;
    first->QueryInterface(IID_ResourceManagerGLCreateTextureEx, &newest);
    first->Release(); // the query holds its own reference
    IResourceManagerGLCreateTextureEx* manager = static_cast<IResourceManagerGLCreateTextureEx*>(newest);
    if (!manager) return 1;

    // 3. The manager's context shared with the host's, locked and current on this thread.
    //    The lock comes first: another thread may have the context current until then.
    IGLContext* context = manager->GetSharedContext(GLContext{host});
    if (!context) {
        std::fprintf(stderr, "no shared context\n");
        return 1;
    }
    manager->LockByContext(*context->Context());
    context->MakeCurrent(); // answers true whatever happened: ask the platform library
    if (CGLGetCurrentContext() != context->Context()->cglContext) {
        std::fprintf(stderr, "the shared context cannot be made current\n");
        return 1;
    }

    // 4. A texture from pixels (B, G, R, A bytes; row 0 first), and one to render into.
    unsigned char pixels[4 * 4 * 4];
    for (int i = 0; i < 64; ++i)
        pixels[i] = static_cast<unsigned char>(i * 4);
    TextureParams source =
        manager->CreateTexture(context, nullptr, 4, 4, PF_BGRA8, pixels, 0, false, nullptr);
    TextureParams target =
        manager->CreateTexture(context, nullptr, 4, 4, PF_BGRA8, nullptr, 0, false, nullptr);

    // 5. The program, from texts encoded at build time by gantry-encode-shader.
    IGLShader* shader = manager->CreateShader(
        context, kQuadVert, kInvertFrag, nullptr, kQuadVertLength, kInvertFragLength, 0,
        kQuadVertDecodedLength, kInvertFragDecodedLength, 0, kQuadVertCheck, kInvertFragCheck, 0, nullptr, 0);

    // 6. The target texture as render target; a quad over it samples the source.
    bool ok = shader && source.pTexture && target.pTexture &&
              manager->SetRenderTarget(context, &target, 0, false, false);
    if (ok) {
        glViewport(0, 0, 4, 4);
        context->BindShader(shader);
        ok = shader->SetTex2D("uSource", source.pTexture);
        GLMesh quad;
        quad.Begin(GL_TRIANGLE_STRIP, false, true, false, false);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& c : corners) {
            quad.Texture((c[0] + 1) / 2, (c[1] + 1) / 2, 0, 1);
            quad.Vertex(c[0], c[1], 0, 1);
        }
        quad.End();
        quad.Draw(-1, context->ARB());
    }

    // 7. The result into memory: 4 x 4 pixels, rows 16 bytes apart.
    unsigned char result[4 * 4 * 4] = {};
    ok = ok && manager->DumpTexture(context, target, 4, 4, 16, result);

    // 8. Everything back to the manager; its last reference frees its pools and contexts.
    manager->FreeShader(shader);
    manager->FreeTexture(source);
    manager->FreeTexture(target);
    manager->ReleaseSharedContext(context); // leaves no context current on this thread
    manager->UnlockByContext(*context->Context());
    CGLSetCurrentContext(host);
    manager->Release();
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(host);
    dlclose(library);

    for (int i = 0; i < 64 && ok; ++i)
        ok = result[i] == ((i % 4 == 3) ? pixels[i] : 255 - pixels[i]);
    std::puts(ok ? "ok" : "wrong result");
    return ok ? 0 : 1;
}
