// GLMesh: batches in client memory, drawn with client vertex arrays. Built into the
// library and into the SDK's GantrySDKMesh from this one source; it uses only the SDK
// headers, the system GL header and GLMeshBinding.h.
#include <Gantry/GLMesh.h>

#include "GLMeshBinding.h"

#include <GL/gl.h>

#include <climits>
#include <new>

// Filled by ResolveEntryPoints, with every pointer set or the table not kept at all, so Draw calls
// through them without null tests.
struct GLMesh::EntryPoints {
    void(APIENTRY* EnableClientState)(GLenum);
    void(APIENTRY* DisableClientState)(GLenum);
    void(APIENTRY* VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* NormalPointer)(GLenum, GLsizei, const void*);
    void(APIENTRY* TexCoordPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* ColorPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* DrawArrays)(GLenum, GLint, GLsizei);
    void(APIENTRY* DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void(APIENTRY* GetIntegerv)(GLenum, GLint*);
    void(APIENTRY* PushClientAttrib)(GLbitfield);
    void(APIENTRY* PopClientAttrib)();
    void(APIENTRY* BindBuffer)(GLenum, GLuint);
};

namespace {

template <typename F> bool Resolve(GLMesh::ProcLoader loader, const char* name, F& function) {
    function = reinterpret_cast<F>(loader(name));
    return function != nullptr;
}

// A new array of count entries, each a copy of value; null for count 0 or out of memory.
template <typename T> T* FilledArray(size_t count, const T& value) {
    if (count == 0) return nullptr;
    T* array = new (std::nothrow) T[count];
    if (array)
        for (size_t i = 0; i < count; ++i)
            array[i] = value;
    return array;
}

// A null array counts as success only when there is nothing to copy, which tells an empty batch
// from a failed allocation: 0 values give true, 3 values give false. Otherwise array must hold at
// least values.size() entries.
template <typename T> bool CopyInto(T* array, const std::vector<T>& values) {
    if (!array) return values.empty();
    for (size_t i = 0; i < values.size(); ++i)
        array[i] = values[i];
    return true;
}

// The reset after the deletes clears the pointers and the count, so freeing the same record again
// deletes nothing.
void FreeSubMesh(GLMesh::SubMesh& s) {
    delete[] s.pPositions;
    delete[] s.pNormals;
    delete[] s.pTexCoords;
    delete[] s.pColors;
    delete[] s.pIndices;
    s = GLMesh::SubMesh();
}

} // namespace

GLMesh::GLMesh() : GLMesh(nullptr) {}

// A null loader is replaced by the default one of the build. Colour, texture coordinate and normal
// start at GL's own initial current values. Nothing is resolved here, so construction makes no GL
// call.
GLMesh::GLMesh(ProcLoader loader)
    : bInBegin(false), nMode(GL_TRIANGLES), bNormals(false), bTexCoords(false), bColors(false),
      bIndices(false), currentColor{1.0f, 1.0f, 1.0f, 1.0f}, currentTexCoord{0.0f, 0.0f, 0.0f, 1.0f},
      currentNormal{0.0f, 0.0f, 1.0f}, pfnLoader(loader ? loader : &GLMeshBinding::DefaultProcAddress),
      pEntryPoints(nullptr) {}

GLMesh::~GLMesh() {
    Clear();
    delete pEntryPoints;
}

HRESULT GLMesh::QueryInterface(const _GUID&, void**) {
    return E_FAIL;
}
// No references are counted: the constant result means that Release never destroys the mesh, and
// its lifetime is left to whoever created it.
unsigned long GLMesh::AddRef() {
    return 1;
}
unsigned long GLMesh::Release() {
    return 1;
}

// A Begin inside an open batch is ignored, so the first call's mode and flags hold until End. The
// flags decide which arrays Vertex fills and must not change in between, or the arrays would
// differ in length.
void GLMesh::Begin(unsigned int mode, bool normals, bool texCoords, bool colors, bool indices) {
    if (bInBegin) return;
    bInBegin = true;
    nMode = mode;
    bNormals = normals;
    bTexCoords = texCoords;
    bColors = colors;
    bIndices = indices;
}

void GLMesh::Vertex(float x, float y, float z, float w) {
    // GL draws at most INT_MAX vertices in one call.
    if (!bInBegin || vPositions.size() >= static_cast<size_t>(INT_MAX)) return;
    try {
        vPositions.push_back(XYZW{x, y, z, w});
        if (bNormals) vNormals.push_back(currentNormal);
        if (bTexCoords) vTexCoords.push_back(currentTexCoord);
        if (bColors) vColors.push_back(currentColor);
        // The index is the array's size before the push, so the vertices are numbered 0, 1, 2 and
        // so on in order of arrival.
        if (bIndices) vIndices.push_back(static_cast<uint32_t>(vIndices.size()));
    } catch (const std::bad_alloc&) {
        // Out of memory: the vertex is dropped whole, so that every array keeps one length.
        size_t shortest = vPositions.size();
        // If the sixth vertex's normal fails to allocate, positions hold 6 and normals 5, so all
        // arrays in use are cut to 5. Shrinking allocates nothing, so the resizes cannot run out
        // of memory again.
        if (bNormals && vNormals.size() < shortest) shortest = vNormals.size();
        if (bTexCoords && vTexCoords.size() < shortest) shortest = vTexCoords.size();
        if (bColors && vColors.size() < shortest) shortest = vColors.size();
        if (bIndices && vIndices.size() < shortest) shortest = vIndices.size();
        vPositions.resize(shortest);
        if (bNormals) vNormals.resize(shortest);
        if (bTexCoords) vTexCoords.resize(shortest);
        if (bColors) vColors.resize(shortest);
        if (bIndices) vIndices.resize(shortest);
    }
}

void GLMesh::Normal(float x, float y, float z) {
    currentNormal = NXYZ{x, y, z};
}

void GLMesh::Texture(float s, float t, float r, float q) {
    currentTexCoord = STRQ{s, t, r, q};
}

void GLMesh::Color(float r, float g, float b, float a) {
    currentColor = RGBA{r, g, b, a};
}

// Turns the collected vertices into one SubMesh with its own arrays, then empties the vectors. A
// batch without vertices is still recorded, with count 0 and null arrays.
void GLMesh::End() {
    if (!bInBegin) return;
    bInBegin = false;
    const size_t count = vPositions.size();

    SubMesh s = SubMesh();
    s.nMode = nMode;
    s.nCount = static_cast<uint32_t>(count);
    s.pPositions = FilledArray(count, XYZW{0.0f, 0.0f, 0.0f, 1.0f});
    if (bNormals) s.pNormals = FilledArray(count, NXYZ{0.0f, 0.0f, 0.0f});
    if (bTexCoords) s.pTexCoords = FilledArray(count, STRQ{0.0f, 0.0f, 0.0f, 1.0f});
    if (bColors) s.pColors = FilledArray(count, RGBA{0.0f, 0.0f, 0.0f, 1.0f});
    if (bIndices) s.pIndices = FilledArray(count, uint32_t(0));

    bool ok = CopyInto(s.pPositions, vPositions) && (!bNormals || CopyInto(s.pNormals, vNormals)) &&
              (!bTexCoords || CopyInto(s.pTexCoords, vTexCoords)) &&
              (!bColors || CopyInto(s.pColors, vColors)) && (!bIndices || CopyInto(s.pIndices, vIndices));
    if (ok) {
        try {
            // The copy in the vector takes over the arrays; s is freed below only if this push or
            // a copy failed, otherwise Draw would read freed memory.
            vSubMeshes.push_back(s);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // Out of memory: the batch is dropped rather than kept with missing arrays.
    if (!ok) FreeSubMesh(s);
    // Needed on both paths, because Begin does not empty the vectors and leftovers would join the
    // next batch.
    ClearBatch();
}

void GLMesh::ClearBatch() {
    // Swapping with empty vectors releases the memory, not only the contents.
    std::vector<XYZW>().swap(vPositions);
    std::vector<RGBA>().swap(vColors);
    std::vector<STRQ>().swap(vTexCoords);
    std::vector<NXYZ>().swap(vNormals);
    std::vector<uint32_t>().swap(vIndices);
}

// Drops the finished batches only; vertices of a batch still open stay, and so do the resolved
// entry points.
void GLMesh::Clear() {
    for (SubMesh& s : vSubMeshes)
        FreeSubMesh(s);
    vSubMeshes.clear();
}

// Runs at each Draw but looks the functions up only until it succeeds. The table is stored only
// when complete; after a failure pEntryPoints stays null and the lookup starts afresh next time.
bool GLMesh::ResolveEntryPoints() {
    if (pEntryPoints) return true;
    EntryPoints* e = new (std::nothrow) EntryPoints();
    if (!e) return false;
    const bool ok = Resolve(pfnLoader, "glEnableClientState", e->EnableClientState) &&
                    Resolve(pfnLoader, "glDisableClientState", e->DisableClientState) &&
                    Resolve(pfnLoader, "glVertexPointer", e->VertexPointer) &&
                    Resolve(pfnLoader, "glNormalPointer", e->NormalPointer) &&
                    Resolve(pfnLoader, "glTexCoordPointer", e->TexCoordPointer) &&
                    Resolve(pfnLoader, "glColorPointer", e->ColorPointer) &&
                    Resolve(pfnLoader, "glDrawArrays", e->DrawArrays) &&
                    Resolve(pfnLoader, "glDrawElements", e->DrawElements) &&
                    Resolve(pfnLoader, "glGetIntegerv", e->GetIntegerv) &&
                    Resolve(pfnLoader, "glPushClientAttrib", e->PushClientAttrib) &&
                    Resolve(pfnLoader, "glPopClientAttrib", e->PopClientAttrib) &&
                    Resolve(pfnLoader, "glBindBuffer", e->BindBuffer);
    if (!ok) {
        delete e;
        return false;
    }
    pEntryPoints = e;
    return true;
}

void GLMesh::Draw(int instances, ARBHelperFields* arb) {
    // Without its GL functions the mesh cannot draw; the next Draw tries again.
    if (!ResolveEntryPoints()) return;
    const EntryPoints& g = *pEntryPoints;

    if (GLMeshBinding::DiagnosticsOn()) {
        // Preset to the expected unit, so that a query that writes nothing leads to no message.
        GLint unit = GL_TEXTURE0;
        g.GetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
        GLMeshBinding::ReportClientActiveTexture(unit);
    }

    // The arrays live in client memory, which GL reads only while no buffer object is
    // bound for vertices or indices. The client-attribute stack puts the caller's
    // bindings (and array pointers) back afterwards without reading them, so whoever
    // shadows the bindings stays right.
    g.PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    g.BindBuffer(GL_ARRAY_BUFFER, 0);
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    g.EnableClientState(GL_VERTEX_ARRAY);
    // What this Draw enabled; GL's state of the arrays is not read.
    bool normalsOn = false, texCoordsOn = false, colorsOn = false;
    // Calls GL only when an array's state changes: three batches with normals, with normals and
    // without give one enable and one disable.
    auto toggle = [&g](GLenum array, bool wanted, bool& on) {
        if (wanted == on) return;
        if (wanted)
            g.EnableClientState(array);
        else
            g.DisableClientState(array);
        on = wanted;
    };

    const bool instancing = arb && arb->bARB_draw_instanced;
    for (const SubMesh& s : vSubMeshes) {
        toggle(GL_NORMAL_ARRAY, s.pNormals != nullptr, normalsOn);
        toggle(GL_TEXTURE_COORD_ARRAY, s.pTexCoords != nullptr, texCoordsOn);
        toggle(GL_COLOR_ARRAY, s.pColors != nullptr, colorsOn);

        // Stride 0 means tightly packed. The buffers must already be unbound here, or GL would
        // take these addresses as offsets into a buffer.
        g.VertexPointer(4, GL_FLOAT, 0, s.pPositions);
        if (s.pNormals) g.NormalPointer(GL_FLOAT, 0, s.pNormals);
        if (s.pTexCoords) g.TexCoordPointer(4, GL_FLOAT, 0, s.pTexCoords);
        if (s.pColors) g.ColorPointer(4, GL_FLOAT, 0, s.pColors);

        // Vertex stops at INT_MAX vertices, so the cast cannot turn negative.
        const GLsizei count = static_cast<GLsizei>(s.nCount);
        // Negative means an ordinary draw, so -1 draws each batch once, while 0 or more asks for
        // instancing. Without the extension, or its function for this kind of batch, the batch is
        // not drawn.
        if (instances >= 0) {
            if (!instancing) continue;
            if (s.pIndices) {
                if (arb->pfnDrawElementsInstancedARB)
                    arb->pfnDrawElementsInstancedARB(s.nMode, count, GL_UNSIGNED_INT, s.pIndices, instances);
            } else if (arb->pfnDrawArraysInstancedARB) {
                arb->pfnDrawArraysInstancedARB(s.nMode, 0, count, instances);
            }
        } else if (s.pIndices) {
            g.DrawElements(s.nMode, count, GL_UNSIGNED_INT, s.pIndices);
        } else {
            g.DrawArrays(s.nMode, 0, count);
        }
    }

    // The disables come before the pop; after it they would switch off arrays that the caller had
    // enabled.
    g.DisableClientState(GL_VERTEX_ARRAY);
    toggle(GL_NORMAL_ARRAY, false, normalsOn);
    toggle(GL_TEXTURE_COORD_ARRAY, false, texCoordsOn);
    toggle(GL_COLOR_ARRAY, false, colorsOn);
    g.PopClientAttrib();
}
