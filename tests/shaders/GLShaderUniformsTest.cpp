// The uniform table of real programs: rows, defaults, the per-row cache with its float
// tolerance, type checks, samplers and the names handed to effects.
#include "ShaderFixture.h"

#include "Common/OpenGLHelpers/GLTexture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>

namespace {

const char* const kTableFragment = R"(#version 120
uniform vec4 weights[3];
uniform float gain = 5.0;
uniform mat2 m2 = mat2(2.0);
uniform mat3 m3 = mat3(2.0);
uniform mat4 m4 = mat4(2.0);
uniform sampler2D image;
uniform int count = 3;
uniform ivec3 iv;
uniform bool flag;
void main() {
    vec4 c = weights[0] + weights[1] + weights[2] + vec4(gain) + vec4(m2[0], m2[1]);
    c += vec4(m3[0], 1.0) + m4[0] + texture2D(image, vec2(0.5)) + vec4(float(count)) + vec4(vec3(iv), 0.0);
    if (flag) c = vec4(0.0);
    gl_FragColor = c;
}
)";

const char* const kSetterFragment = R"(
uniform float f;
uniform vec4 v4;
uniform int i;
uniform ivec3 iv;
uniform mat3 m3;
uniform sampler2D a;
uniform sampler2D b;
uniform bool flag;
void main() {
    vec4 c = vec4(f) + v4 + vec4(float(i)) + vec4(vec3(iv), 0.0) + vec4(m3[1], 0.0);
    c += texture2D(a, vec2(0.5)) + texture2D(b, vec2(0.5));
    if (flag) c = vec4(0.0);
    gl_FragColor = c;
}
)";

std::vector<float> Floats(const GLShader& shader, const char* name, int n) {
    std::vector<float> v(16, -1.0f);
    gl.GetUniformfvARB(shader.GetID(), gl.GetUniformLocationARB(shader.GetID(), name), v.data());
    v.resize(size_t(n));
    return v;
}

GLint Int(const GLShader& shader, const char* name) {
    GLint v[4] = {-1, -1, -1, -1};
    gl.GetUniformivARB(shader.GetID(), gl.GetUniformLocationARB(shader.GetID(), name), v);
    return v[0];
}

std::vector<float> Identity(int n) {
    std::vector<float> m(size_t(n * n), 0.0f);
    for (int i = 0; i < n; ++i)
        m[size_t(i * n + i)] = 1.0f;
    return m;
}

// A texture implementation that is not one of the library's wrappers.
class ForeignTexture : public IGLTexture {
public:
    HRESULT QueryInterface(const _GUID&, void**) override { return E_FAIL; }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    bool SetData(PixelFormat, void*, int) override { return false; }
    bool SetFilter(int) override { return false; }
    bool SetWrapping(int) override { return false; }
    unsigned int InternalFormat() override { return 0; }
    int Width() override { return 0; }
    int Height() override { return 0; }
    bool isValid() override { return true; }
};

} // namespace

// Guards against array elements collapsed into one row, built-in or unsendable uniforms
// given values, and defaults left as the program's own initialisers.
TEST_F(ShaderTest, TableHoldsEveryElementWithKnownDefaults) {
    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), kTableFragment));
    GLint active = 0;
    gl.GetObjectParameterivARB(shader.GetID(), GL_OBJECT_ACTIVE_UNIFORMS_ARB, &active);
    EXPECT_EQ(active, 9);

    std::map<std::string, const GLShader::UniformInfoRec*> rows;
    for (size_t i = 0; i < shader.GetUniformCount(); ++i)
        rows[shader.GetUniform(i)->name] = shader.GetUniform(i);
    ASSERT_EQ(shader.GetUniformCount(), 11u);
    ASSERT_EQ(shader.UniformParamsNames(nullptr), 11);
    for (const char* name :
         {"weights[0]", "weights[1]", "weights[2]", "gain", "m2", "m3", "m4", "image", "count", "iv", "flag"})
        ASSERT_EQ(rows.count(name), 1u) << name;
    for (int e = 0; e < 3; ++e) {
        const std::string name = "weights[" + std::to_string(e) + "]";
        EXPECT_EQ(rows[name]->type, unsigned(GL_FLOAT_VEC4_ARB));
        EXPECT_EQ(rows[name]->location, gl.GetUniformLocationARB(shader.GetID(), name.c_str()));
        EXPECT_GE(rows[name]->location, 0);
    }
    EXPECT_NE(rows["weights[0]"]->location, rows["weights[2]"]->location);
    // Array elements follow one another in the table.
    EXPECT_EQ(rows["weights[1]"], rows["weights[0]"] + 1);
    EXPECT_EQ(rows["weights[2]"], rows["weights[0]"] + 2);
    EXPECT_EQ(rows["flag"]->type, unsigned(GL_BOOL_ARB));

    // In GL: the defaults replaced the program's initialisers.
    EXPECT_EQ(Floats(shader, "gain", 1), std::vector<float>{0.0f});
    EXPECT_EQ(Floats(shader, "m2", 4), Identity(2));
    EXPECT_EQ(Floats(shader, "m3", 9), Identity(3));
    EXPECT_EQ(Floats(shader, "m4", 16), Identity(4));
    EXPECT_EQ(Floats(shader, "weights[2]", 4), std::vector<float>(4, 0.0f));
    EXPECT_EQ(Int(shader, "count"), 0);
    EXPECT_EQ(Int(shader, "image"), 0);
    // In the table.
    EXPECT_EQ(std::vector<float>(rows["m4"]->value.ShowFloats(), rows["m4"]->value.ShowFloats() + 16),
              Identity(4));
    EXPECT_EQ(rows["image"]->value.ShowInt(0), 0);
    EXPECT_EQ(rows["image"]->value.Type(), unsigned(GL_SAMPLER_2D_ARB));
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards against rows named after the outer subscript of an array inside an array: GL
// lists "ls[1].c[0]" with size 3, whose elements are ls[1].c[0] to ls[1].c[2], not
// ls[0], ls[1], ls[2]. Every row must be a name GL locates, at its own location, and a
// setter on an inner element must reach GL.
TEST_F(ShaderTest, ArraysInsideArraysGetOneLocatedRowPerElement) {
    struct Case {
        const char* name;
        const char* fragment;
        std::vector<std::string> rows;
        const char* setName;
    };
    const Case cases[] = {
        {"array in an array of structs",
         "#version 120\nstruct L { vec4 c[3]; };\nuniform L ls[2];\n"
         "void main() { gl_FragColor = ls[0].c[0] + ls[0].c[1] + ls[0].c[2] + ls[1].c[0] + ls[1].c[1]"
         " + ls[1].c[2]; }\n",
         {"ls[0].c[0]", "ls[0].c[1]", "ls[0].c[2]", "ls[1].c[0]", "ls[1].c[1]", "ls[1].c[2]"},
         "ls[1].c[1]"},
        {"array of arrays",
         "#version 120\n#extension GL_ARB_arrays_of_arrays : require\nuniform vec4 aa[2][3];\n"
         "void main() { gl_FragColor = aa[0][0] + aa[0][1] + aa[0][2] + aa[1][0] + aa[1][1] + aa[1][2]; }\n",
         {"aa[0][0]", "aa[0][1]", "aa[0][2]", "aa[1][0]", "aa[1][1]", "aa[1][2]"},
         "aa[0][2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLShader shader;
        if (!Build(shader, PassVertex(), c.fragment)) {
            EXPECT_NE(std::string(c.name), "array in an array of structs");
            continue; // arrays of arrays need a GLSL extension the context may lack
        }
        std::vector<std::string> names;
        for (size_t i = 0; i < shader.GetUniformCount(); ++i) {
            const GLShader::UniformInfoRec* row = shader.GetUniform(i);
            names.push_back(row->name);
            EXPECT_GE(row->location, 0) << row->name;
            EXPECT_EQ(row->location, gl.GetUniformLocationARB(shader.GetID(), row->name)) << row->name;
        }
        EXPECT_EQ(names, c.rows);
        EXPECT_EQ(shader.UniformParamsNames(nullptr), static_cast<int>(c.rows.size()));

        shader.Bind();
        EXPECT_TRUE(shader.SetFloat4(c.setName, 1.0f, 2.0f, 3.0f, 4.0f));
        EXPECT_EQ(Floats(shader, c.setName, 4), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
        EXPECT_EQ(DrainErrors(), 0);
        shader.Free();
    }
}

// Guards against the boolean row being sent a default (it has no upload call) and
// against uniform calls made on the wrong program: the build sends exactly one call per
// sendable row, with the new program in use, and puts the previous program back.
TEST_F(ShaderTest, BuildSendsOneDefaultPerSendableRow) {
    GLShader previous;
    ASSERT_TRUE(Build(previous, PassVertex(), RedFragment()));
    previous.Bind();
    GLShader shader;
    interposer->ResetCounts();
    ASSERT_TRUE(Build(shader, PassVertex(), kTableFragment));
    EXPECT_EQ(UniformCalls(), 10u);
    EXPECT_EQ(interposer->Calls("glUniformMatrix4fvARB"), 1u);
    EXPECT_EQ(interposer->Calls("glUniform1iARB"), 2u); // count, image
    EXPECT_EQ(holder.GetCurrentShader(), &previous);
}

// Guards against a cache that resends equal values, misses real changes or compares in
// double precision: the relative tolerance is 1e-7 in single precision.
TEST_F(ShaderTest, FloatCacheUsesARelativeTolerance) {
    const float kInf = std::numeric_limits<float>::infinity();
    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), kSetterFragment));
    shader.Bind();
    const struct {
        float first, second;
        uint64_t sends;
    } cases[] = {
        {1.0f, 1.0f, 0},
        {1.0f, 1.0000001f, 0},
        {1.0f, 1.000001f, 1},
        {0.0f, 1e-7f, 0},
        {0.0f, 2e-7f, 1},
        {-1.0f, 1.0f, 1},
        {1000.0f, 1000.0001f, 0},
        {0.0f, std::numeric_limits<float>::quiet_NaN(), 0},
        // Infinities and magnitudes whose sum passes FLT_MAX: real changes that must be sent.
        {1.0f, kInf, 1},
        {kInf, 1.0f, 1},
        {kInf, -kInf, 1},
        {kInf, kInf, 0},
        {3e38f, -3e38f, 1},
        {-FLT_MAX, FLT_MAX, 1},
        {3e38f, 3e38f, 0},
        {kInf, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        GLShader::UniformValue first;
        first.SetFloat1(c.first);
        ASSERT_TRUE(shader.SetUniform("f", first, true));
        interposer->ResetCounts();
        EXPECT_TRUE(shader.SetFloat1("f", c.second));
        EXPECT_EQ(interposer->Calls("glUniform1fARB"), c.sends);
        EXPECT_EQ(UniformCalls(), c.sends);
        if (c.sends) {
            EXPECT_EQ(Floats(shader, "f", 1)[0], c.second);
        }
    }

    // Each component is compared on its own.
    ASSERT_TRUE(shader.SetFloat4("v4", 1.0f, 2.0f, 3.0f, 4.0f));
    interposer->ResetCounts();
    EXPECT_TRUE(shader.SetFloat4("v4", 1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(UniformCalls(), 0u);
    EXPECT_TRUE(shader.SetFloat4("v4", 1.0f, 2.0f, 3.0f, 4.5f));
    EXPECT_EQ(UniformCalls(), 1u);
    EXPECT_EQ(Floats(shader, "v4", 4), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.5f}));
}

// Guards against setters that convert between types, send to samplers or booleans, or
// answer true for names the program does not have.
TEST_F(ShaderTest, SettersSendOnlyMatchingTypes) {
    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), kSetterFragment));
    shader.Bind();
    interposer->ResetCounts();

    EXPECT_TRUE(shader.SetInt1("f", 2));
    EXPECT_TRUE(shader.SetFloat1("i", 2.0f));
    EXPECT_TRUE(shader.SetInt1("a", 3));
    EXPECT_TRUE(shader.SetInt1("flag", 1));
    EXPECT_TRUE(shader.SetFloat2("v4", 1.0f, 2.0f));
    EXPECT_TRUE(shader.SetInt4("iv", 1, 2, 3, 4));
    EXPECT_EQ(UniformCalls(), 0u);

    float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(shader.SetFloat1("missing", 1.0f));
    EXPECT_FALSE(shader.SetFloat1(nullptr, 1.0f));
    EXPECT_FALSE(shader.SetMatf3("m3", nullptr));
    EXPECT_FALSE(shader.SetMatf3(nullptr, matrix));
    EXPECT_FALSE(shader.SetTex2D("a", nullptr));
    GLShader::UniformValue boolean(GL_BOOL_ARB);
    EXPECT_FALSE(shader.SetUniform("flag", boolean, true));
    EXPECT_EQ(UniformCalls(), 0u);

    EXPECT_TRUE(shader.SetInt1("i", 4));
    EXPECT_TRUE(shader.SetInt3("iv", 5, 6, 7));
    EXPECT_TRUE(shader.SetMatf3("m3", matrix));
    EXPECT_TRUE(shader.SetMatf3("m3", matrix));
    EXPECT_EQ(UniformCalls(), 3u);
    EXPECT_EQ(Int(shader, "i"), 4);
    EXPECT_EQ(Floats(shader, "m3", 9), std::vector<float>(matrix, matrix + 9));
    GLint iv[4] = {0, 0, 0, 0};
    gl.GetUniformivARB(shader.GetID(), gl.GetUniformLocationARB(shader.GetID(), "iv"), iv);
    EXPECT_EQ(std::vector<GLint>(iv, iv + 3), (std::vector<GLint>{5, 6, 7}));
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards against samplers that get a unit other than the texture's, resends while the
// texture stays on its unit, and foreign texture objects taken for the library's own.
TEST_F(ShaderTest, SamplersTakeTheUnitOfTheirTexture) {
    GLTexture first, second, third;
    ASSERT_TRUE(first.Init(&holder, GL_RGBA8, 2, 2));
    ASSERT_TRUE(second.Init(&holder, GL_RGBA8, 2, 2));
    ASSERT_TRUE(third.Init(&holder, GL_RGBA8, 2, 2));
    ASSERT_NE(second.GetStage(), 0);
    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), kSetterFragment));
    shader.Bind();
    interposer->ResetCounts();

    EXPECT_TRUE(shader.SetTex2D("a", &second));
    EXPECT_TRUE(shader.SetTex2D("b", &third));
    EXPECT_EQ(interposer->Calls("glUniform1iARB"), 2u);
    EXPECT_EQ(Int(shader, "a"), second.GetStage());
    EXPECT_EQ(Int(shader, "b"), third.GetStage());
    EXPECT_TRUE(shader.SetTex2D("a", &second));
    EXPECT_EQ(interposer->Calls("glUniform1iARB"), 2u);
    EXPECT_EQ(interposer->Calls("glBindTexture"), 0u);

    ForeignTexture foreign;
    EXPECT_FALSE(shader.SetTex2D("a", &foreign));
    EXPECT_EQ(interposer->Calls("glUniform1iARB"), 2u);

    // A freed texture has no unit: the sampler is sent -1.
    interposer->Record("glUniform1iARB");
    ASSERT_TRUE(second.Free());
    EXPECT_TRUE(shader.SetTex2D("a", &second));
    const auto sent = interposer->Recorded("glUniform1iARB");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int(int64_t(sent[0][1].u)), -1);
    DrainErrors();
    first.Free();
    third.Free();
}

TEST_F(ShaderTest, BuiltInUniformsGetNoRows) {
    GLShader shader;
    ASSERT_TRUE(
        Build(shader, "void main() { gl_Position = gl_ModelViewMatrix * gl_Vertex; }\n", RedFragment()));
    GLint active = 0;
    gl.GetObjectParameterivARB(shader.GetID(), GL_OBJECT_ACTIVE_UNIFORMS_ARB, &active);
    EXPECT_GE(active, 1);
    EXPECT_EQ(shader.GetUniformCount(), 0u);
    EXPECT_EQ(shader.UniformParamsNames(nullptr), 0);
}

// Guards against a name longer than the 64-character field being written past it.
TEST_F(ShaderTest, UniformNamesAreCutToTheirField) {
    const std::string longName = "u" + std::string(99, 'x');
    const std::string fragment = "uniform float " + longName +
                                 "; uniform vec2 pair[2];\nvoid main() { gl_FragColor = vec4(" + longName +
                                 ") + vec4(pair[0], pair[1]); }\n";
    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), fragment.c_str()));
    ASSERT_EQ(shader.UniformParamsNames(nullptr), 3);

    GLShaderUniformInfo out[4];
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(shader.UniformParamsNames(out), 3);
    std::map<std::string, unsigned> names;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(out[i].szName[63], '\0') << i;
        names[out[i].szName] = out[i].nType;
    }
    EXPECT_EQ(names[longName.substr(0, 63)], unsigned(GL_FLOAT));
    EXPECT_EQ(names["pair[0]"], unsigned(GL_FLOAT_VEC2_ARB));
    EXPECT_EQ(names["pair[1]"], unsigned(GL_FLOAT_VEC2_ARB));
    // The record after the last row is untouched.
    const unsigned char* spare = reinterpret_cast<const unsigned char*>(&out[3]);
    for (size_t i = 0; i < sizeof out[3]; ++i)
        ASSERT_EQ(spare[i], 0x5A) << i;
    // The table itself keeps the whole name.
    bool whole = false;
    for (size_t i = 0; i < shader.GetUniformCount(); ++i)
        whole |= longName == shader.GetUniform(i)->name;
    EXPECT_TRUE(whole);
}
