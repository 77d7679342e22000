// GLMesh: collects geometry in the immediate-mode style (Begin, attributes, Vertex,
// End) into client-side arrays and draws it with vertex arrays, optionally instanced.
//
// Ownership: whoever creates a mesh owns and deletes it; it counts no references and
// holds no GL objects, only client memory, drawn from there on every Draw.
// Threads: used on the thread that has the drawing context current.
// GL entry points: the instanced draws come from the context's capability record passed
// to Draw (IGLContext::ARB()); every other GL function is resolved once, at the first
// Draw, through the loader given to the constructor. Without one, the GantrySDKMesh
// library that effects link uses eglGetProcAddress (the library's own build uses its GL
// entry-point table).
// Current attributes start as colour (1, 1, 1, 1), texture coordinate (0, 0, 0, 1) and
// normal (0, 0, 1), GL's own initial values.
#ifndef GANTRY_GLMESH_H
#define GANTRY_GLMESH_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ARBHelperFields.h"
#include "Guid.h"
#include "Unknown.h"

class GLMesh final {
public:
    struct XYZW {
        float x, y, z, w;
    };
    struct NXYZ {
        float x, y, z;
    };
    struct STRQ {
        float s, t, r, q;
    };
    struct RGBA {
        float r, g, b, a;
    };

    // A finished batch: count entries in each array; the last four are null when the
    // batch did not collect them, and every array is null when count is 0.
    struct SubMesh {
        uint32_t nMode;
        uint32_t nCount;
        XYZW* pPositions;
        NXYZ* pNormals;
        STRQ* pTexCoords;
        RGBA* pColors;
        uint32_t* pIndices;
    };

    // Resolves a GL function by name ("glDrawArrays"), null when there is none.
    typedef void* (*ProcLoader)(const char* name);

    // A null loader stands for the default one (see above).
    GLMesh();
    explicit GLMesh(ProcLoader loader);
    ~GLMesh();
    GLMesh(const GLMesh&) = delete;
    GLMesh& operator=(const GLMesh&) = delete;

    // No identity is answered (E_FAIL, *out untouched); no references are counted.
    virtual HRESULT QueryInterface(const _GUID& iid, void** out);
    virtual unsigned long AddRef();
    virtual unsigned long Release();

    // Starts a batch of primitives of mode (GL_TRIANGLES, ...) that collects the chosen
    // attributes; ignored while a batch is open.
    virtual void Begin(unsigned int mode, bool normals, bool texCoords, bool colors, bool indices);
    // Adds a vertex with the current attributes to the open batch; ignored without one.
    virtual void Vertex(float x, float y, float z, float w);
    // Set the attributes that the next vertices receive; allowed at any time.
    virtual void Normal(float x, float y, float z);
    virtual void Texture(float s, float t, float r, float q);
    virtual void Color(float r, float g, float b, float a);
    // Closes the open batch and appends it as a sub-mesh; ignored without one.
    virtual void End();
    // Draws every sub-mesh: instances >= 0 draws instanced through arb's entry points
    // (nothing without GL_ARB_draw_instanced in arb, or without arb); a negative count
    // draws once with glDrawArrays / glDrawElements. Texture coordinates go to the
    // client-active texture unit. The arrays are read from client memory whatever buffer
    // objects are bound; the caller's buffer bindings and client-array state come back
    // afterwards (through the client-attribute stack, so one entry of it must be free).
    virtual void Draw(int instances, ARBHelperFields* arb);
    // Removes every sub-mesh; an open batch is kept.
    virtual void Clear();

    size_t GetSubMeshCount() const { return vSubMeshes.size(); }
    // Null for an index past the end.
    const SubMesh* GetSubMesh(size_t index) const {
        return index < vSubMeshes.size() ? &vSubMeshes[index] : nullptr;
    }
    bool IsInBegin() const { return bInBegin; }
    RGBA GetCurrentColor() const { return currentColor; }
    STRQ GetCurrentTexCoord() const { return currentTexCoord; }
    NXYZ GetCurrentNormal() const { return currentNormal; }

private:
    struct EntryPoints;

    bool ResolveEntryPoints();
    void ClearBatch();

    std::vector<SubMesh> vSubMeshes;
    bool bInBegin;
    unsigned int nMode;
    bool bNormals;
    bool bTexCoords;
    bool bColors;
    bool bIndices;
    std::vector<XYZW> vPositions;
    std::vector<RGBA> vColors;
    std::vector<STRQ> vTexCoords;
    std::vector<NXYZ> vNormals;
    std::vector<uint32_t> vIndices;
    RGBA currentColor;
    STRQ currentTexCoord;
    NXYZ currentNormal;
    ProcLoader pfnLoader;
    EntryPoints* pEntryPoints;
};

#endif
