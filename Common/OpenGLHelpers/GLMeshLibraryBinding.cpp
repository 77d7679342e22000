// GLMesh as the library builds it: every GL call goes through the library's entry-point
// table (so that it is seen wherever the table is), records through the library's logger.
#include "Common/OpenGLHelpers/GLMeshBinding.h"

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

#include <cstring>

namespace {

// Forwarders read the table at each call, so a table entry swapped after a mesh resolved
// its functions is still the one called. An entry the table lacks makes its call do nothing.
void APIENTRY EnableClientState(GLenum a) {
    if (gl.EnableClientState) gl.EnableClientState(a);
}
void APIENTRY DisableClientState(GLenum a) {
    if (gl.DisableClientState) gl.DisableClientState(a);
}
void APIENTRY VertexPointer(GLint s, GLenum t, GLsizei st, const void* p) {
    if (gl.VertexPointer) gl.VertexPointer(s, t, st, p);
}
void APIENTRY NormalPointer(GLenum t, GLsizei st, const void* p) {
    if (gl.NormalPointer) gl.NormalPointer(t, st, p);
}
void APIENTRY TexCoordPointer(GLint s, GLenum t, GLsizei st, const void* p) {
    if (gl.TexCoordPointer) gl.TexCoordPointer(s, t, st, p);
}
void APIENTRY ColorPointer(GLint s, GLenum t, GLsizei st, const void* p) {
    if (gl.ColorPointer) gl.ColorPointer(s, t, st, p);
}
void APIENTRY DrawArrays(GLenum m, GLint f, GLsizei c) {
    if (gl.DrawArrays) gl.DrawArrays(m, f, c);
}
void APIENTRY DrawElements(GLenum m, GLsizei c, GLenum t, const void* i) {
    if (gl.DrawElements) gl.DrawElements(m, c, t, i);
}
void APIENTRY GetIntegerv(GLenum p, GLint* v) {
    if (gl.GetIntegerv) gl.GetIntegerv(p, v);
}
void APIENTRY PushClientAttrib(GLbitfield m) {
    if (gl.PushClientAttrib) gl.PushClientAttrib(m);
}
void APIENTRY PopClientAttrib() {
    if (gl.PopClientAttrib) gl.PopClientAttrib();
}
// Only ever binds 0 inside the mesh's push and pop of the client attributes, which put
// the bindings back: the holder's shadow of them stays right.
void APIENTRY BindBuffer(GLenum t, GLuint b) {
    if (gl.BindBufferARB) gl.BindBufferARB(t, b);
}

struct Forwarder {
    const char* name;
    void* function;
};

const Forwarder kForwarders[] = {
    {"glEnableClientState", reinterpret_cast<void*>(&EnableClientState)},
    {"glDisableClientState", reinterpret_cast<void*>(&DisableClientState)},
    {"glVertexPointer", reinterpret_cast<void*>(&VertexPointer)},
    {"glNormalPointer", reinterpret_cast<void*>(&NormalPointer)},
    {"glTexCoordPointer", reinterpret_cast<void*>(&TexCoordPointer)},
    {"glColorPointer", reinterpret_cast<void*>(&ColorPointer)},
    {"glDrawArrays", reinterpret_cast<void*>(&DrawArrays)},
    {"glDrawElements", reinterpret_cast<void*>(&DrawElements)},
    {"glGetIntegerv", reinterpret_cast<void*>(&GetIntegerv)},
    {"glPushClientAttrib", reinterpret_cast<void*>(&PushClientAttrib)},
    {"glPopClientAttrib", reinterpret_cast<void*>(&PopClientAttrib)},
    {"glBindBuffer", reinterpret_cast<void*>(&BindBuffer)},
};

} // namespace

namespace GLMeshBinding {

void* DefaultProcAddress(const char* name) {
    if (!name) return nullptr;
    LoadGLFunctions(); // the table may lack entries the mesh never uses
    for (const Forwarder& f : kForwarders)
        if (std::strcmp(f.name, name) == 0) return f.function;
    return nullptr;
}

bool DiagnosticsOn() {
    return g_bTurnOnDynamicLog;
}

void ReportClientActiveTexture(int unit) {
    GLLogger log(&g_GlobalLogger, "Draw");
    if (unit != GL_TEXTURE0) LOG_INFO_MSG(log, "Current texture unit is not GL_TEXTURE0");
}

} // namespace GLMeshBinding
