// An effect's use of GLMesh built against the SDK alone: this program links
// GantrySDKMesh, EGL and GL, not the library. It makes its own headless EGL context,
// draws a red triangle through GLMesh with its default loader into a framebuffer and
// checks the pixels. Guards against the SDK build of GLMesh needing library internals
// or failing to find its GL functions.
//
// Given the path of libGantry.so, it first switches dynamic logging on in a temporary
// home and loads the library as a host would: the SDK build must then write the record
// the library's own build writes when the client-active texture unit is not unit 0, into
// the library's logger, and none while it is unit 0.
#include <Gantry/GLMesh.h>

#include "SdkHostSupport.h"

#include <sstream>
#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace {

template <typename F> F Proc(const char* name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

EGLDisplay OpenDisplay() {
    auto getPlatformDisplay = Proc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return display;
}

int Fail(const char* what) {
    std::printf("%s\n0 passed, 1 failed\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* libraryPath = argc > 1 ? argv[1] : nullptr;
    LoggingHome home;
    Library library;
    std::ostringstream records;
    IGlobalLogger* logger = nullptr;
    if (libraryPath) {
        if (!home.Create("gantry-mesh-sdk") || !Load(libraryPath, library)) return Fail("no library");
        logger = library.getLogger();
        if (!logger || !logger->Subscribe(&records, LOG_INFO)) return Fail("no logger");
    }

    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return Fail("no EGL display");
    eglBindAPI(EGL_OPENGL_API);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
        return Fail("no EGL config");
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Fail("no GL context");

    auto genFramebuffers = Proc<PFNGLGENFRAMEBUFFERSEXTPROC>("glGenFramebuffersEXT");
    auto bindFramebuffer = Proc<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
    auto genRenderbuffers = Proc<PFNGLGENRENDERBUFFERSEXTPROC>("glGenRenderbuffersEXT");
    auto bindRenderbuffer = Proc<PFNGLBINDRENDERBUFFEREXTPROC>("glBindRenderbufferEXT");
    auto renderbufferStorage = Proc<PFNGLRENDERBUFFERSTORAGEEXTPROC>("glRenderbufferStorageEXT");
    auto framebufferRenderbuffer = Proc<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>("glFramebufferRenderbufferEXT");
    auto viewport = Proc<void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    auto clearColor = Proc<void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
    auto clear = Proc<void(APIENTRY*)(GLbitfield)>("glClear");
    auto readPixels =
        Proc<void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer ||
        !renderbufferStorage || !framebufferRenderbuffer || !viewport || !clearColor || !clear || !readPixels)
        return Fail("GL functions missing");

    GLuint colour = 0, fbo = 0;
    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER_EXT, colour);
    renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, 8, 4);
    genFramebuffers(1, &fbo);
    bindFramebuffer(GL_FRAMEBUFFER_EXT, fbo);
    framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
    viewport(0, 0, 8, 4);
    clearColor(0, 0, 0, 0);
    clear(GL_COLOR_BUFFER_BIT);

    GLMesh mesh;
    mesh.Begin(GL_TRIANGLES, false, false, true, false);
    mesh.Color(1, 0, 0, 1);
    mesh.Vertex(-1, -1, 0, 1);
    mesh.Vertex(0, -1, 0, 1);
    mesh.Vertex(-0.5f, 1, 0, 1);
    mesh.End();
    mesh.Draw(-1, nullptr);

    const std::string kRecord = "Current texture unit is not GL_TEXTURE0";
    if (libraryPath) {
        if (records.str().find(kRecord) != std::string::npos) return Fail("record while the unit is 0");
        auto clientActiveTexture = Proc<void(APIENTRY*)(GLenum)>("glClientActiveTexture");
        if (!clientActiveTexture) return Fail("GL functions missing");
        clientActiveTexture(GL_TEXTURE1);
        mesh.Draw(-1, nullptr);
        clientActiveTexture(GL_TEXTURE0);
        const std::string text = records.str();
        const size_t at = text.find(kRecord);
        if (at == std::string::npos) return Fail("no record of the client-active unit");
        if (text.find(kRecord, at + 1) != std::string::npos) return Fail("more than one record");
        const size_t lineStart = text.rfind('\n', at) + 1;
        const std::string line = text.substr(lineStart, at - lineStart);
        if (line.compare(0, 8, "INFO:   ") != 0 || line.find("Draw()") == std::string::npos)
            return Fail("not an info record of the Draw node");
        logger->UnSubscribe(&records);
    }

    unsigned char left[4] = {0, 0, 0, 0}, right[4] = {9, 9, 9, 9};
    readPixels(2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    readPixels(6, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    // The display stays open: terminating it unloads the driver, whose leftover
    // allocations could then no longer be told apart from ours by the leak checker.

    if (left[0] != 255 || left[1] != 0 || left[2] != 0 || left[3] != 255) return Fail("triangle not drawn");
    if (right[0] != 0 || right[3] != 0) return Fail("drawn outside the triangle");
    std::printf("1 passed, 0 failed\n");
    return 0;
}
