// Textures, buffers, shader programs and queries used through their own interfaces on a
// thread where their context is not current.
//
// Fault: their methods made GL calls without asking, so the calls went to whatever context
// the thread had current (binding, filling or deleting that context's objects of the same
// names) or to none. Each now gives its failure result with no GL call and no change, and
// the same calls work on the thread that has the context current.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "TextSearch.h"
#include "ThreadsSupport.h"

using namespace resources_test;
using namespace threads_test;

using ThreadsTest = ResourcesTest;

namespace {

const char* const kVertexWithAttribute =
    "attribute vec4 position; void main() { gl_Position = gl_ModelViewProjectionMatrix * position; }";
const char* const kFragmentWithUniforms =
    "uniform int i1; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;\n"
    "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;\n"
    "uniform mat2 m2; uniform mat3 m3; uniform mat4 m4; uniform sampler2D tex;\n"
    "void main() {\n"
    "  float s = float(i1 + i2.x + i3.x + i4.x) + f1 + f2.x + f3.x + f4.x + m2[0][0] + m3[0][0] + m4[0][0];\n"
    "  gl_FragColor = texture2D(tex, vec2(0.5)) + vec4(s);\n"
    "}\n";

} // namespace

TEST_F(ThreadsTest, ObjectsUsedWhereTheirContextIsNotCurrentMakeNoGLCall) {
    GLContextHolder* context = Private();
    ASSERT_EQ(context->GetContext().cglContext, CGLGetCurrentContext());
    TextureParams texture = Texture(context, 16, 16);
    IGLBuffer2* buffer = manager->CreateBuffer(context, "", 256, GL_STREAM_DRAW, nullptr, nullptr);
    IGLQueryObject* query = manager->CreateQueryObject(context, "", nullptr);
    IGLShader* shader = manager->CreateShader(context, kVertexWithAttribute, kFragmentWithUniforms, nullptr,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    ASSERT_TRUE(texture.pTexture && buffer && query && shader);
    IGLTexture2* tex = texture.pTexture;
    // The state every row below needs to work in its context: the buffer bound, a query
    // running, another program in use.
    ASSERT_TRUE(buffer->Bind(GL_ARRAY_BUFFER));
    ASSERT_TRUE(query->BeginQuery(GL_SAMPLES_PASSED_ARB));
    ASSERT_TRUE(context->BindShader(static_cast<IGLShader*>(nullptr)));

    std::vector<uint32_t> pixels(16 * 16, 0xFF102030u);
    std::vector<uint8_t> bytes(64, 7);
    float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    long long result = -1;
    int location = -1;
    struct Row {
        const char* name;
        std::function<bool()> works; // the call gave its success result
    };
    // In this order each row works in the context, from the state above; a refused row
    // changes nothing, so the same rows work afterwards on the context's own thread.
    const std::vector<Row> rows = {
        {"SetData", [&] { return tex->SetData(PF_BGRA8, pixels.data(), 0); }},
        {"SetFilter", [&] { return tex->SetFilter(GL_LINEAR); }},
        {"SetWrapping", [&] { return tex->SetWrapping(GL_REPEAT); }},
        {"SubData", [&] { return buffer->SubData(0, 64, bytes.data()); }},
        {"GetSubData", [&] { return buffer->GetSubData(0, 64, bytes.data()); }},
        {"Map", [&] { return buffer->Map(false, true) != nullptr; }},
        {"Unmap", [&] { return buffer->Unmap(); }},
        {"UnBind", [&] { return buffer->UnBind() && context->GetCurrentBuffer(GL_ARRAY_BUFFER) == nullptr; }},
        {"Bind", [&] { return buffer->Bind(GL_ARRAY_BUFFER); }},
        {"EndQuery", [&] { return query->EndQuery(); }},
        {"GetQuery", [&] { return query->GetQuery(result, true) && result >= 0; }},
        {"BeginQuery", [&] { return query->BeginQuery(GL_SAMPLES_PASSED_ARB); }},
        {"Bind", [&] { return shader->Bind() == 0 && context->GetCurrentShader() == shader; }},
        {"SetInt1", [&] { return shader->SetInt1("i1", 1); }},
        {"SetInt2", [&] { return shader->SetInt2("i2", 1, 2); }},
        {"SetInt3", [&] { return shader->SetInt3("i3", 1, 2, 3); }},
        {"SetInt4", [&] { return shader->SetInt4("i4", 1, 2, 3, 4); }},
        {"SetFloat1", [&] { return shader->SetFloat1("f1", 0.5f); }},
        {"SetFloat2", [&] { return shader->SetFloat2("f2", 0.5f, 1); }},
        {"SetFloat3", [&] { return shader->SetFloat3("f3", 0.5f, 1, 2); }},
        {"SetFloat4", [&] { return shader->SetFloat4("f4", 0.5f, 1, 2, 3); }},
        {"SetMatf2", [&] { return shader->SetMatf2("m2", matrix); }},
        {"SetMatf3", [&] { return shader->SetMatf3("m3", matrix); }},
        {"SetMatf4", [&] { return shader->SetMatf4("m4", matrix); }},
        {"SetTex2D", [&] { return shader->SetTex2D("tex", tex); }},
        {"GetAttribLocation",
         [&] { return shader->GetAttribLocation("position", location) && location >= 0; }},
    };

    const size_t pooled[] = {manager->vTextures.size(), manager->vBuffers.size(),
                             manager->vQueries.size(),  manager->vShaders.size(),
                             manager->vFBOs.size(),     manager->vRenderBuffers.size()};
    CaptureLog();
    OnThreadsWithoutTheContext(*host, *interposer, rows, [](const Row& row) { EXPECT_FALSE(row.works()); });
    const size_t after[] = {manager->vTextures.size(), manager->vBuffers.size(),
                            manager->vQueries.size(),  manager->vShaders.size(),
                            manager->vFBOs.size(),     manager->vRenderBuffers.size()};
    EXPECT_TRUE(std::equal(std::begin(pooled), std::end(pooled), std::begin(after)));
    const std::string expected =
        "Context 0x" + Hex(context->GetContext().cglContext) + " is not current on this thread";
    EXPECT_EQ(2 * rows.size(), CountOf(LogText(), expected));
    EndLogCapture();

    // On the context's own thread, from the state the refusals left alone, every row works.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.works());
    }
    EXPECT_TRUE(query->EndQuery());
    manager->FreeShader(shader);
    manager->FreeQuery(query);
    manager->FreeBuffer(buffer);
    manager->FreeTexture(texture);
    manager->ReleaseSharedContext(context);
}
