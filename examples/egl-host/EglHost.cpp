// A host whose GL context already exists as an EGL context, made by its toolkit (here
// with EGL directly, surfaceless): it wraps that context with CGLWrapEGLContext and lends
// it to the library through the external-context protocol. The library renders in the
// host's own context, saving and restoring the host's GL state around the work. Prints
// "ok" when a texture made from pixels reads back unchanged and the host's state is as
// the host left it.
//
//   gantry-egl-host [PATH-TO-libGantry.so]
#include <Gantry/Gantry.h>
#include <GantryPlatform/CGL.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#ifndef GANTRY_LIBRARY
#define GANTRY_LIBRARY "libGantry.so"
#endif

// 1. The toolkit's part: a display, a desktop GL context, current without a surface.
static EGLContext MakeToolkitContext(EGLDisplay* displayOut) {
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    const EGLint attributes[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &configs) || configs != 1) return EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return EGL_NO_CONTEXT;
    *displayOut = display;
    return context;
}

int main(int argc, char** argv) {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext toolkitContext = MakeToolkitContext(&display);
    if (toolkitContext == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "no EGL context\n");
        return 1;
    }

    // 2. The same context as a platform context object; its surfaces are the ones the
    //    toolkit makes it current with (none here). Make it current through the platform
    //    library, which from now on knows what is current on this thread.
    CGLContextObj host = nullptr;
    if (CGLWrapEGLContext(display, toolkitContext, nullptr, nullptr, &host) != kCGLNoError ||
        CGLSetCurrentContext(host) != kCGLNoError) {
        std::fprintf(stderr, "cannot wrap the EGL context\n");
        return 1;
    }
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f); // host state the library must leave alone

    // 3. The manager, from the library loaded at run time, at its newest interface level.
    void* library = dlopen(argc > 1 ? argv[1] : GANTRY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    GetResourceManagerGLFunc getManager =
        library ? reinterpret_cast<GetResourceManagerGLFunc>(dlsym(library, "GetResourceManagerGL"))
                : nullptr;
    IResourceManagerGL* first = getManager ? getManager() : nullptr;
    void* newest = nullptr;
    if (first) {
        first->QueryInterface(IID_ResourceManagerGLCreateTextureEx, &newest);
        first->Release(); // the query holds its own reference
    }
    IResourceManagerGLCreateTextureEx* manager = static_cast<IResourceManagerGLCreateTextureEx*>(newest);
    if (!manager) {
        std::fprintf(stderr, "cannot load %s\n", argc > 1 ? argv[1] : GANTRY_LIBRARY);
        return 1;
    }

    // 4. Lend the host's own context: announce it once, borrow it per piece of work.
    bool ok = manager->StartUsingExternalContext(GLContext{host});
    IGLContext* context = ok ? manager->GetExternalContext(GLContext{host}) : nullptr;
    unsigned char pixels[2 * 2 * 4] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    unsigned char result[2 * 2 * 4] = {};
    if (context) {
        TextureParams texture =
            manager->CreateTexture(context, nullptr, 2, 2, PF_BGRA8, pixels, 0, false, nullptr);
        ok = texture.pTexture && manager->DumpTexture(context, texture, 2, 2, 8, result);
        manager->FreeTexture(texture);
        manager->ReleaseExternalContext(context); // the host's state and current context come back
    } else {
        ok = false;
    }

    // 5. Before the toolkit destroys its context: withdraw it (frees what was made in it).
    manager->FinishUsingExternalContext(GLContext{host});
    manager->Release();
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    ok = ok && std::memcmp(pixels, result, sizeof pixels) == 0 && clear[0] == 0.25f && clear[2] == 0.75f;

    // 6. The wrapper goes; the toolkit's context stays the toolkit's to destroy.
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(host);
    eglDestroyContext(display, toolkitContext);
    eglTerminate(display);
    dlclose(library);
    std::puts(ok ? "ok" : "wrong result");
    return ok ? 0 : 1;
}
