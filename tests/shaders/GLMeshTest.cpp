// The mesh builder on real GL with the fixed-function pipeline: batch contents, client
// arrays, plain and instanced drawing, the entry-point loader and the unit record.
#include "ShaderFixture.h"

#include "Common/OpenGLHelpers/GLBuffer.h"

#include <Gantry/GLMesh.h>
#include <Gantry/Identities.h>

#include <gtest/gtest.h>

namespace {

const RGBA8 kClear = {0, 0, 0, 0};
const RGBA8 kRed = {255, 0, 0, 255};
const RGBA8 kWhite = {255, 255, 255, 255};

// A triangle covering the left or the right half of clip space.
void HalfTriangle(GLMesh& mesh, bool left) {
    const float x0 = left ? -1.0f : 0.0f, x1 = left ? 0.0f : 1.0f;
    mesh.Vertex(x0, -1, 0, 1);
    mesh.Vertex(x1, -1, 0, 1);
    mesh.Vertex(x0 + (x1 - x0) / 2, 1, 0, 1);
}

// One sub-mesh with a colour for every vertex: a solid triangle over the left or the right
// half, with or without an index list.
enum class Side { Left, Right };
enum class Indexed { No, Yes };
void SolidHalf(GLMesh& mesh, Side side, Indexed indexed, float r, float g, float b) {
    mesh.Begin(GL_TRIANGLES, false, false, true, indexed == Indexed::Yes);
    mesh.Color(r, g, b, 1);
    HalfTriangle(mesh, side == Side::Left);
    mesh.End();
}

bool AnyClientArrayEnabled() {
    for (GLenum array :
         std::initializer_list<GLenum>{GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY})
        if (gl.IsEnabled(array)) return true;
    return false;
}

// The mesh's one sub-mesh, checked to be a triangle batch of `count` vertices that collected
// neither normals nor indices; null when the mesh holds another number of sub-meshes.
const GLMesh::SubMesh* OnlyTriangleBatch(const GLMesh& mesh, unsigned count) {
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    const GLMesh::SubMesh* s = mesh.GetSubMeshCount() == 1 ? mesh.GetSubMesh(0) : nullptr;
    if (!s) return nullptr;
    EXPECT_EQ(s->nMode, unsigned(GL_TRIANGLES));
    EXPECT_EQ(s->nCount, count);
    EXPECT_EQ(s->pNormals, nullptr);
    EXPECT_EQ(s->pIndices, nullptr);
    return s;
}

} // namespace

// Guards against a new mesh whose current attributes are not opaque white, the unit
// normal and q = 1 (the first vertex of a batch would take garbage).
TEST(GLMeshBuild, CurrentAttributesStartOpaqueWithUnitNormalAndQOne) {
    GLMesh mesh;
    EXPECT_EQ(mesh.GetCurrentColor().a, 1.0f);
    EXPECT_EQ(mesh.GetCurrentNormal().z, 1.0f);
    EXPECT_EQ(mesh.GetCurrentTexCoord().q, 1.0f);
}

// Guards against out-of-order calls that change anything: a vertex or an End with no batch
// open, a Begin inside an open batch.
TEST(GLMeshBuild, OutOfOrderCallsAreIgnored) {
    GLMesh mesh;
    mesh.Vertex(9, 9, 9, 9); // no batch open: ignored
    mesh.End();              // ignored
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);

    mesh.Begin(GL_TRIANGLES, false, false, true, false);
    mesh.Begin(GL_POINTS, true, true, true, true); // inside a batch: ignored
    mesh.Vertex(0, 0, 0, 1);
    mesh.End();
    EXPECT_NE(OnlyTriangleBatch(mesh, 1), nullptr);
}

// Guards against a batch that takes the wrong attribute values or collects arrays it was not
// asked for.
TEST(GLMeshBuild, BatchCollectsOnlyTheArraysItAskedFor) {
    GLMesh mesh;
    mesh.Begin(GL_TRIANGLES, false, false, true, false);
    mesh.Color(1, 0, 0, 1);
    mesh.Vertex(0, 0, 0, 1);
    mesh.Vertex(1, 0, 0, 1);
    mesh.Vertex(0, 1, 0.5f, 1);
    mesh.End();
    const GLMesh::SubMesh* s = OnlyTriangleBatch(mesh, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pTexCoords, nullptr);
    ASSERT_NE(s->pColors, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->pColors[i].r, 1.0f);
        EXPECT_EQ(s->pColors[i].g, 0.0f);
        EXPECT_EQ(s->pColors[i].a, 1.0f);
    }
    EXPECT_EQ(s->pPositions[2].y, 1.0f);
    EXPECT_EQ(s->pPositions[2].z, 0.5f);
}

// Guards against attributes that apply to the vertex before the call, that reset between
// batches, and against indices that do not restart at 0 in each batch.
TEST(GLMeshBuild, AttributesApplyFromTheNextVertexOnAndPersistAcrossBatches) {
    GLMesh mesh;
    mesh.Begin(GL_TRIANGLES, false, false, true, false);
    mesh.Color(1, 0, 0, 1);
    mesh.Vertex(0, 0, 0, 1);
    mesh.End();

    mesh.Begin(GL_LINES, true, true, true, true);
    mesh.Vertex(0, 0, 0, 1);
    mesh.Normal(0, 1, 0);
    mesh.Texture(0.25f, 0.75f, 0, 1);
    mesh.Vertex(1, 1, 0, 1);
    mesh.End();
    ASSERT_EQ(mesh.GetSubMeshCount(), 2u);
    const GLMesh::SubMesh* s = mesh.GetSubMesh(1);
    ASSERT_EQ(s->nCount, 2u);
    EXPECT_EQ(s->pColors[0].r, 1.0f); // red from the first batch
    EXPECT_EQ(s->pNormals[0].z, 1.0f);
    EXPECT_EQ(s->pNormals[1].y, 1.0f);
    EXPECT_EQ(s->pTexCoords[0].s, 0.0f);
    EXPECT_EQ(s->pTexCoords[0].q, 1.0f);
    EXPECT_EQ(s->pTexCoords[1].t, 0.75f);
    EXPECT_EQ(s->pIndices[0], 0u);
    EXPECT_EQ(s->pIndices[1], 1u);
    EXPECT_EQ(mesh.GetSubMesh(2), nullptr);
}

// Guards against a Clear that also drops the batch being collected.
TEST(GLMeshBuild, ClearKeepsTheOpenBatch) {
    GLMesh mesh;
    mesh.Begin(GL_LINES, false, false, false, false);
    mesh.Vertex(0, 0, 0, 1);
    mesh.Vertex(1, 0, 0, 1);
    mesh.End();
    mesh.Begin(GL_POINTS, false, false, false, false);
    mesh.Vertex(0, 0, 0, 1);
    mesh.Clear();
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    EXPECT_TRUE(mesh.IsInBegin());
    mesh.Vertex(1, 0, 0, 1);
    mesh.End();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0)->nCount, 2u);
}

// Guards against the stack object answering an interface or counting references (a caller's
// Release would delete it).
TEST(GLMeshBuild, AnswersNoInterfaceAndCountsNoReferences) {
    GLMesh mesh;
    void* out = &mesh;
    EXPECT_EQ(mesh.QueryInterface(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, &mesh);
    EXPECT_EQ(mesh.AddRef(), 1u);
    EXPECT_EQ(mesh.Release(), 1u);
}

// Guards against a colour array left enabled into a sub-mesh without colours (GL would
// draw it with the previous sub-mesh's colours) and against arrays left enabled.
TEST_F(ShaderTest, ClientArraysFollowEachSubMesh) {
    TestTarget target(8, 4);
    ASSERT_TRUE(target.complete);
    gl.Color4f(1, 1, 1, 1);
    GLMesh mesh;
    SolidHalf(mesh, Side::Left, Indexed::No, 1, 0, 0);
    mesh.Begin(GL_TRIANGLES, false, false, false, false);
    HalfTriangle(mesh, false);
    mesh.End();

    interposer->Record("glEnableClientState");
    interposer->Record("glDisableClientState");
    mesh.Draw(-1, nullptr);
    EXPECT_EQ(target.Pixel(2, 1), kRed);
    EXPECT_EQ(target.Pixel(6, 1), kWhite);
    EXPECT_FALSE(AnyClientArrayEnabled());
    EXPECT_EQ(interposer->Calls("glDrawArrays"), 2u);

    const auto enabled = interposer->Recorded("glEnableClientState");
    const auto disabled = interposer->Recorded("glDisableClientState");
    ASSERT_EQ(enabled.size(), 2u);
    ASSERT_EQ(disabled.size(), 2u);
    EXPECT_EQ(enabled[0][0].u, unsigned(GL_VERTEX_ARRAY));
    EXPECT_EQ(enabled[1][0].u, unsigned(GL_COLOR_ARRAY));
    EXPECT_EQ(disabled[0][0].u, unsigned(GL_COLOR_ARRAY));
    EXPECT_EQ(disabled[1][0].u, unsigned(GL_VERTEX_ARRAY));
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards against drawing from whatever buffer objects are bound instead of the mesh's
// client arrays: after the library's own GLBuffer::Bind on both vertex targets a
// plain and an indexed batch must still draw, and the bindings, in GL and in the
// holder's shadow, must be the buffers' again afterwards.
TEST_F(ShaderTest, DrawUsesItsClientArraysWhateverBuffersAreBound) {
    TestTarget target(8, 4);
    GLMesh mesh;
    SolidHalf(mesh, Side::Left, Indexed::No, 1, 0, 0);
    SolidHalf(mesh, Side::Right, Indexed::Yes, 1, 1, 1);
    GLBuffer vertices, indices;
    std::vector<unsigned char> zeros(4096, 0);
    ASSERT_TRUE(vertices.Init(&holder, GL_STATIC_DRAW, 4096, zeros.data()));
    ASSERT_TRUE(indices.Init(&holder, GL_STATIC_DRAW, 4096, zeros.data()));
    ASSERT_TRUE(vertices.Bind(GL_ARRAY_BUFFER));
    ASSERT_TRUE(indices.Bind(GL_ELEMENT_ARRAY_BUFFER));

    mesh.Draw(-1, nullptr);
    EXPECT_EQ(target.Pixel(2, 1), kRed);
    EXPECT_EQ(target.Pixel(6, 1), kWhite);

    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(vertices.GetID()));
    EXPECT_EQ(GLInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(indices.GetID()));
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER), &vertices);
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ELEMENT_ARRAY_BUFFER), &indices);
    EXPECT_FALSE(AnyClientArrayEnabled());
    EXPECT_EQ(DrainErrors(), 0);
    vertices.Free();
    indices.Free();
}

// Guards against indexed batches drawn without their indices, and an empty batch
// drawing anything.
TEST_F(ShaderTest, IndexedAndEmptyBatchesDrawAsCollected) {
    TestTarget target(8, 4);
    GLMesh mesh;
    mesh.Begin(GL_TRIANGLES, false, false, false, false);
    mesh.End();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0)->nCount, 0u);
    interposer->Record("glDrawArrays");
    mesh.Draw(-1, nullptr);
    ASSERT_EQ(interposer->Recorded("glDrawArrays").size(), 1u);
    EXPECT_EQ(interposer->Recorded("glDrawArrays")[0][2].u, 0u);
    EXPECT_EQ(target.Pixel(2, 1), kClear);

    SolidHalf(mesh, Side::Left, Indexed::Yes, 1, 0, 0);
    interposer->ResetCounts();
    mesh.Draw(-1, nullptr);
    EXPECT_EQ(interposer->Calls("glDrawElements"), 1u);
    EXPECT_EQ(target.Pixel(2, 1), kRed);
    EXPECT_FALSE(AnyClientArrayEnabled());
}

namespace {

// The context's record with its instanced entry points routed through the interposed table.
ARBHelperFields InterposedInstancing(const ARBHelperFields& context) {
    ARBHelperFields arb = context;
    arb.pfnDrawArraysInstancedARB =
        reinterpret_cast<ARBHelperFields::PFNDrawArraysInstancedARB>(gl.DrawArraysInstancedARB);
    arb.pfnDrawElementsInstancedARB =
        reinterpret_cast<ARBHelperFields::PFNDrawElementsInstancedARB>(gl.DrawElementsInstancedARB);
    return arb;
}

// A red left half drawn from arrays, a white right half drawn from indices.
void RedAndWhiteHalves(GLMesh& mesh) {
    SolidHalf(mesh, Side::Left, Indexed::No, 1, 0, 0);
    SolidHalf(mesh, Side::Right, Indexed::Yes, 1, 1, 1);
}

} // namespace

// Guards against instanced drawing that falls back to plain drawing, or calls entry
// points the context does not have: no record, the flag off, the flag without entry points.
TEST_F(ShaderTest, InstancedDrawingNeedsTheExtension) {
    TestTarget target(8, 4);
    GLMesh mesh;
    RedAndWhiteHalves(mesh);
    ASSERT_TRUE(holder.ARB()->bARB_draw_instanced);
    ARBHelperFields without = InterposedInstancing(*holder.ARB());
    without.bARB_draw_instanced = false;
    ARBHelperFields flagOnly = ARBHelperFields();
    flagOnly.bARB_draw_instanced = true; // the flag without entry points

    for (ARBHelperFields* record : {static_cast<ARBHelperFields*>(nullptr), &without, &flagOnly}) {
        interposer->ResetCounts();
        mesh.Draw(1, record);
        EXPECT_EQ(interposer->Calls("glDrawArrays") + interposer->Calls("glDrawElements") +
                      interposer->Calls("glDrawArraysInstancedARB") +
                      interposer->Calls("glDrawElementsInstancedARB"),
                  0u);
        EXPECT_EQ(target.Pixel(2, 1), kClear);
        EXPECT_FALSE(AnyClientArrayEnabled());
    }
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards against an instanced draw that loses the instance count or a sub-mesh, and against
// the context's own record (entry points resolved by the context) drawing nothing.
TEST_F(ShaderTest, InstancedDrawingDrawsEverySubMeshWithTheCount) {
    TestTarget target(8, 4);
    GLMesh mesh;
    RedAndWhiteHalves(mesh);
    ASSERT_TRUE(holder.ARB()->bARB_draw_instanced);
    ARBHelperFields arb = InterposedInstancing(*holder.ARB());

    interposer->Record("glDrawElementsInstancedARB");
    mesh.Draw(3, &arb);
    EXPECT_EQ(interposer->Calls("glDrawArraysInstancedARB"), 1u);
    ASSERT_EQ(interposer->Calls("glDrawElementsInstancedARB"), 1u);
    EXPECT_EQ(interposer->Recorded("glDrawElementsInstancedARB")[0][4].u, 3u);
    EXPECT_EQ(target.Pixel(2, 1), kRed);
    EXPECT_EQ(target.Pixel(6, 1), kWhite);

    TestTarget fresh(8, 4);
    mesh.Draw(1, holder.ARB());
    EXPECT_EQ(fresh.Pixel(2, 1), kRed);
    EXPECT_EQ(DrainErrors(), 0);
}

namespace {
int g_nLoaderCalls = 0;
void* RefusingLoader(const char* name) {
    ++g_nLoaderCalls;
    return std::strcmp(name, "glDrawElements") == 0 ? nullptr : ARBHelper::GetProcAddress(name);
}
void* CountingLoader(const char* name) {
    ++g_nLoaderCalls;
    return ARBHelper::GetProcAddress(name);
}
} // namespace

// Guards against calling through a null entry point, and against resolving GL
// functions on every Draw.
TEST_F(ShaderTest, MeshResolvesItsFunctionsOnceThroughItsLoader) {
    TestTarget target(8, 4);
    {
        GLMesh mesh(&RefusingLoader);
        SolidHalf(mesh, Side::Left, Indexed::No, 1, 0, 0);
        g_nLoaderCalls = 0;
        mesh.Draw(-1, nullptr);
        EXPECT_GT(g_nLoaderCalls, 0);
        EXPECT_EQ(target.Pixel(2, 1), kClear);
    }
    GLMesh mesh(&CountingLoader);
    SolidHalf(mesh, Side::Left, Indexed::No, 1, 0, 0);
    g_nLoaderCalls = 0;
    mesh.Draw(-1, nullptr);
    const int first = g_nLoaderCalls;
    mesh.Draw(-1, nullptr);
    EXPECT_GT(first, 0);
    EXPECT_EQ(g_nLoaderCalls, first);
    EXPECT_EQ(target.Pixel(2, 1), kRed);
}

// Guards against a missing record of the client-active unit, a record while the unit is
// unit 0, and GL queries made while dynamic logging is off.
TEST_F(ShaderTest, DrawReportsAClientActiveUnitOtherThanZero) {
    TestTarget target(8, 4);
    GLMesh mesh;
    SolidHalf(mesh, Side::Left, Indexed::No, 1, 0, 0);

    interposer->ResetCounts();
    mesh.Draw(-1, nullptr);
    EXPECT_EQ(interposer->Calls("glGetIntegerv"), 0u);

    CaptureLog();
    mesh.Draw(-1, nullptr);
    EXPECT_EQ(LogText().find("Current texture unit is not GL_TEXTURE0"), std::string::npos);

    gl.ClientActiveTextureARB(GL_TEXTURE1);
    interposer->ResetCounts();
    mesh.Draw(-1, nullptr);
    gl.ClientActiveTextureARB(GL_TEXTURE0);
    const std::string log = LogText();
    const size_t at = log.find("Current texture unit is not GL_TEXTURE0");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find("Current texture unit is not GL_TEXTURE0", at + 1), std::string::npos);
    const size_t lineStart = log.rfind('\n', at) + 1;
    EXPECT_NE(log.substr(lineStart, at - lineStart).find("Draw()"), std::string::npos);
    EXPECT_EQ(interposer->Calls("glDrawArrays"), 1u);
    EXPECT_EQ(target.Pixel(2, 1), kRed);
}
