// Building programs on real GL: success, refusals, compile and link failures, the
// geometry stage, binding, attributes and Free.
#include "ShaderFixture.h"

#include <Gantry/Identities.h>

#include <gtest/gtest.h>

namespace {

const char* const kBrokenFragment = "void main() {\n gl_FragColor = vec4(1.0 +;\n}\n";

} // namespace

// Guards against a build that leaves its own program (or none) in use, and against a
// failed build that keeps a program name or hides its log.
TEST_F(ShaderTest, CompileAndLinkFailuresLeaveNoProgramAndRestoreThePreviousOne) {
    GLShader previous;
    ASSERT_TRUE(Build(previous, PassVertex(), RedFragment()));
    EXPECT_TRUE(previous.isValid());
    previous.Bind();
    ASSERT_EQ(GLInteger(GL_CURRENT_PROGRAM), GLint(previous.GetID()));
    interposer->ResetCounts();

    const struct {
        const char* name;
        const char* fragment;
    } cases[] = {
        {"syntax error", kBrokenFragment},
        {"no main", "void notMain() { gl_FragColor = vec4(1.0); }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLShader broken;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Build(broken, PassVertex(), c.fragment));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(broken.GetID(), 0u);
        EXPECT_FALSE(broken.isValid());
        EXPECT_TRUE(broken.IsInitCalled());
        ASSERT_NE(broken.GetInfoLog(), nullptr);
        EXPECT_FALSE(printed.empty());
        EXPECT_NE(printed.find(broken.GetInfoLog()), std::string::npos);
        EXPECT_EQ(holder.GetCurrentShader(), &previous);
        EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), GLint(previous.GetID()));
    }
    // Every object made for the failed builds was deleted again.
    EXPECT_EQ(interposer->Calls("glCreateShaderObjectARB") + interposer->Calls("glCreateProgramObjectARB"),
              interposer->Calls("glDeleteObjectARB"));
}

// Guards against diagnostics that treat the driver's log or the source as a format, and
// against a first line taken past the line break.
TEST_F(ShaderTest, CompileFailureLogsStatusLogAndFirstLine) {
    CaptureLog();
    GLShader broken;
    const std::string fragment = "/* 100% %s %n */ void main() { gl_FragColor = vec4(1.0 +; }\nsecond line\n";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Build(broken, PassVertex(), fragment.c_str()));
    testing::internal::GetCapturedStdout();

    const std::string log = LogText();
    EXPECT_NE(log.find("Shader compile/link arror. SHADER = "), std::string::npos);
    EXPECT_NE(log.find("; LOG_TYPE = " + std::to_string(GL_OBJECT_COMPILE_STATUS_ARB)), std::string::npos);
    EXPECT_NE(log.find("Shader source first line:"), std::string::npos);
    EXPECT_NE(log.find("'/* 100% %s %n */ void main() { gl_FragColor = vec4(1.0 +; }'"), std::string::npos);
    EXPECT_EQ(log.find("second line"), std::string::npos);
    ASSERT_NE(broken.GetInfoLog(), nullptr);
    EXPECT_NE(log.find(broken.GetInfoLog()), std::string::npos);
}

// Guards against building on a context that cannot take the program, and against a
// refusal that frees what the wrapper held.
TEST_F(ShaderTest, RefusalsChangeNothing) {
    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), RedFragment()));
    const unsigned int program = shader.GetID();

    GLContextHolder uninitialised;
    const char* geometry = "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                           "void main() {}\n";
    const size_t v = std::strlen(PassVertex()), f = std::strlen(RedFragment());
    interposer->ResetCounts();
    EXPECT_FALSE(shader.Init(nullptr, PassVertex(), v, RedFragment(), f, nullptr, 0));
    EXPECT_FALSE(shader.Init(&uninitialised, PassVertex(), v, RedFragment(), f, nullptr, 0));
    // Plain Mesa offers no GL_EXT_geometry_shader4.
    ASSERT_FALSE(holder.ARB()->bEXT_geometry_shader4);
    EXPECT_FALSE(shader.Init(&holder, PassVertex(), v, RedFragment(), f, geometry, std::strlen(geometry)));
    // A geometry length without a text.
    EXPECT_FALSE(shader.Init(&holder, PassVertex(), v, RedFragment(), f, nullptr, 40));
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    EXPECT_EQ(shader.GetID(), program);
    EXPECT_TRUE(shader.isValid());

    // Missing stage texts fail the build instead of reaching GL as null strings.
    GLShader noText;
    EXPECT_FALSE(noText.Init(&holder, nullptr, 10, RedFragment(), f, nullptr, 0));
    EXPECT_FALSE(noText.Init(&holder, PassVertex(), v, nullptr, 10, nullptr, 0));
    EXPECT_EQ(noText.GetID(), 0u);
}

// Guards against wrong geometry parameters: the input and output types and the vertex
// count come from the pragma lines, with the defaults and substitutions of the rules.
// Mesa offers geometry shaders without the extension's name, so the name is added and
// the parameter calls are recorded and kept from Mesa, while the GLSL 1.50 layout
// qualifiers (matching the pragma lines) give Mesa what it needs to link for real.
TEST_F(ShaderTest, GeometryStageFollowsItsPragmaLines) {
    ReinitialiseWith({"GL_EXT_geometry_shader4"});
    ASSERT_TRUE(holder.ARB()->bEXT_geometry_shader4);
    interposer->Record("glProgramParameteriEXT", true);

    const char* vertex = "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* fragment = "#version 150 compatibility\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const struct {
        const char* name;
        std::string pragmas;
        const char* layout; // GLSL input and output layout
        GLenum input, output;
        int vertices;
        GLShader_PrimitiveType inputType;
    } cases[] = {
        {"lines to line strip, default count",
         "#pragma ZO_INPUT_PRIMITIVE_TYPE LINES\n#pragma ZO_OUTPUT_PRIMITIVE_TYPE LINE_STRIP\n",
         "layout(lines) in;\nlayout(line_strip, max_vertices = 3) out;\n", GL_LINES, GL_LINE_STRIP, 3,
         PT_LINES},
        {"invalid input and output replaced",
         "#pragma ZO_INPUT_PRIMITIVE_TYPE TRIANGLE_STRIP\n#pragma ZO_OUTPUT_PRIMITIVE_TYPE TRIANGLES\n",
         "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n", GL_TRIANGLES,
         GL_TRIANGLE_STRIP, 3, PT_TRIANGLES},
        {"adjacency, points, 12 vertices",
         "#pragma ZO_INPUT_PRIMITIVE_TYPE LINES_ADJACENCY\n#pragma ZO_OUTPUT_PRIMITIVE_TYPE POINTS\n"
         "#pragma ZO_MAX_OUTPUT_VERTICES 12\n",
         "layout(lines_adjacency) in;\nlayout(points, max_vertices = 12) out;\n", GL_LINES_ADJACENCY_EXT,
         GL_POINTS, 12, PT_LINES_ADJACENCY},
        {"no pragma lines", "", "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n",
         GL_TRIANGLES, GL_TRIANGLE_STRIP, 3, PT_TRIANGLES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string geometry = std::string("#version 150 compatibility\n") + c.pragmas + c.layout +
                                     "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
        interposer->ResetCounts();
        const size_t before = interposer->Recorded("glProgramParameteriEXT").size();
        GLShader shader;
        testing::internal::CaptureStdout();
        const bool built = Build(shader, vertex, fragment, geometry.c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built) << printed;
        EXPECT_EQ(shader.GetInputPrimitiveType(), c.inputType);

        const auto calls = interposer->Recorded("glProgramParameteriEXT");
        ASSERT_EQ(calls.size(), before + 3);
        const GLenum pnames[] = {GL_GEOMETRY_OUTPUT_TYPE_EXT, GL_GEOMETRY_INPUT_TYPE_EXT,
                                 GL_GEOMETRY_VERTICES_OUT_EXT};
        const uint64_t values[] = {c.output, c.input, uint64_t(c.vertices)};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(calls[before + i][0].u, shader.GetID());
            EXPECT_EQ(calls[before + i][1].u, pnames[i]);
            EXPECT_EQ(calls[before + i][2].u, values[i]);
        }
        // All three parameters are set before the program is linked.
        EXPECT_EQ(interposer->Calls("glLinkProgramARB"), 1u);
    }

    GLShader plain;
    ASSERT_TRUE(Build(plain, PassVertex(), RedFragment()));
    EXPECT_EQ(plain.GetInputPrimitiveType(), PT_NONE);
}

// Guards against redundant program binds, binds of an empty wrapper, and a freed
// program that GL or the holder's shadow still names.
TEST_F(ShaderTest, BindGoesThroughTheShadowAndFreeUnbinds) {
    GLShader empty;
    interposer->ResetCounts();
    EXPECT_EQ(empty.Bind(), 0);
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    EXPECT_EQ(empty.GetInputPrimitiveType(), PT_NONE);

    GLShader shader;
    ASSERT_TRUE(Build(shader, PassVertex(), RedFragment()));
    interposer->ResetCounts();
    EXPECT_EQ(shader.Bind(), 0);
    EXPECT_EQ(shader.Bind(), 0);
    EXPECT_EQ(interposer->Calls("glUseProgramObjectARB"), 1u);
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), GLint(shader.GetID()));

    EXPECT_TRUE(shader.Free());
    EXPECT_EQ(holder.GetCurrentShader(), nullptr);
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_FALSE(shader.isValid());
    EXPECT_EQ(shader.GetUniformCount(), 0u);
    EXPECT_TRUE(shader.Free());

    // A later build restores "no program", not the freed one.
    GLShader next;
    ASSERT_TRUE(Build(next, PassVertex(), RedFragment()));
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards against a location answered for an attribute the program lacks, for no name or
// for a program never built, and against the caller's value changed when the answer is no.
TEST_F(ShaderTest, AttribLocationOfActiveAttributesOnly) {
    GLShader shader;
    const char* vertex = "attribute vec4 weight; void main() { gl_Position = gl_Vertex * weight; }\n";
    ASSERT_TRUE(Build(shader, vertex, RedFragment()));
    int location = -7;
    EXPECT_TRUE(shader.GetAttribLocation("weight", location));
    EXPECT_GE(location, 0);
    EXPECT_EQ(location, gl.GetAttribLocationARB(shader.GetID(), "weight"));

    int untouched = -7;
    EXPECT_FALSE(shader.GetAttribLocation("missing", untouched));
    EXPECT_FALSE(shader.GetAttribLocation(nullptr, untouched));
    GLShader empty;
    EXPECT_FALSE(empty.GetAttribLocation("weight", untouched));
    EXPECT_EQ(untouched, -7);
}

// Guards against a shader wrapper, owned by whoever made it, handed out through
// QueryInterface or counted towards a release its owner does not know about.
TEST_F(ShaderTest, AnswersNoIdentityAndCountsNoReferences) {
    GLShader shader;
    void* out = &shader;
    EXPECT_EQ(shader.QueryInterface(IID_GLShader, &out), E_FAIL);
    EXPECT_EQ(shader.QueryInterface(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(shader.QueryInterface(IID_GLShader, nullptr), E_FAIL);
    EXPECT_EQ(out, &shader);
    EXPECT_EQ(shader.AddRef(), 1u);
    EXPECT_EQ(shader.AddRef(), 1u);
    EXPECT_EQ(shader.Release(), 1u);
}
