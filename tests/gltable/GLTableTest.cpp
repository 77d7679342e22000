// The table of GL entry points and the interposer that the other suites rely on.
#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "GLInterposer.h"
#include "HostContextFixture.h"

#include <cstring>
#include <string>

namespace {

using GLTable = HostContextFixture;

// Asks through the table, so an interposer that is alive at the time can change the answer. A null
// from GL becomes an empty string, because a std::string must not be built from a null pointer.
std::string Extensions() {
    const GLubyte* s = gl.GetString(GL_EXTENSIONS);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// The added blanks let the first and last words match like the others, and keep a name from
// matching inside a longer one: "GL_EXT_texture" is not found in "GL_EXT_texture3D".
bool HasWord(const std::string& all, const std::string& word) {
    return (" " + all + " ").find(" " + word + " ") != std::string::npos;
}

// A missing entry point would crash the first caller that meets it.
TEST_F(GLTable, EveryEntryPointIsResolvedOnMesa) {
    ASSERT_TRUE(LoadGLFunctions());
    for (std::size_t i = 0; i < GLFunctionCount(); ++i) {
        void* p = nullptr;
        // Reads the table as an array of pointer-sized slots: with 8-byte pointers, entry 3 starts
        // at byte 24. This holds only while the table contains nothing but function pointers, in
        // the order GLFunctionName uses.
        std::memcpy(&p, reinterpret_cast<const char*>(&gl) + i * sizeof(void*), sizeof(p));
        EXPECT_NE(p, nullptr) << GLFunctionName(i);
    }
}

// Counting must see calls made through the table and forward them to real GL.
TEST_F(GLTable, InterposerCountsAndForwards) {
    GLInterposer interposer;
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(interposer.Calls("glGenTextures"), 1u);
    EXPECT_EQ(interposer.Calls("glBindTexture"), 2u);
    EXPECT_EQ(interposer.TotalCalls(), 3u);
    // Asked after the total was checked, as this call goes through the table too. GL calls a
    // generated name a texture only once it has been bound, so a true answer needs both calls to
    // have arrived.
    EXPECT_TRUE(gl.IsTexture(name)); // the real texture exists
    interposer.ResetCounts();
    EXPECT_EQ(interposer.TotalCalls(), 0u);
    gl.DeleteTextures(1, &name);
}

// The real table comes back when the interposer goes, or later tests would count nothing.
TEST_F(GLTable, DestructionRestoresTheRealTable) {
    // Saved before the interposer exists; the inner block then ends its life before the last
    // comparison.
    auto real = gl.BindTexture;
    {
        GLInterposer interposer;
        EXPECT_NE(gl.BindTexture, real);
    }
    EXPECT_EQ(gl.BindTexture, real);
}

TEST_F(GLTable, InjectedErrorsComeBeforeGLsOwnAndEnd) {
    GLInterposer interposer;
    interposer.InjectError(GL_INVALID_ENUM, 2);
    EXPECT_EQ(gl.GetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl.GetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    // A count of 2 ran out after two reads above; a negative count has no end, so the error must
    // still come on the fiftieth read and stop only when cleared.
    interposer.InjectError(GL_INVALID_VALUE, -1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(gl.GetError(), GLenum(GL_INVALID_VALUE));
    interposer.ClearInjectedErrors();
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// An allocation that "fails" must not reach GL and must leave GL_OUT_OF_MEMORY queued.
TEST_F(GLTable, FailNextKeepsTheCallFromGLAndQueuesOutOfMemory) {
    GLInterposer interposer;
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    interposer.FailNext("glTexImage2D");
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl.GetError(), GLenum(GL_OUT_OF_MEMORY));
    // Starts at -1 so that the expected 0, GL's width for a level without an image, must have been
    // written by the query.
    GLint width = -1;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 16);
    // FailNext spends itself on one call, so the second upload succeeds, yet the failed call is
    // counted as well.
    EXPECT_EQ(interposer.Calls("glTexImage2D"), 2u);
    gl.DeleteTextures(1, &name);
}

TEST_F(GLTable, ExtensionStringAndVersionCanBeChanged) {
    const std::string real = Extensions();
    ASSERT_TRUE(HasWord(real, "GL_ARB_multitexture"));
    GLInterposer interposer;
    interposer.HideExtension("GL_ARB_multitexture");
    interposer.AddExtension("GL_EXT_geometry_shader4");
    const std::string changed = Extensions();
    EXPECT_FALSE(HasWord(changed, "GL_ARB_multitexture"));
    EXPECT_TRUE(HasWord(changed, "GL_EXT_geometry_shader4"));
    // An extension neither hidden nor added must survive the edit.
    EXPECT_TRUE(HasWord(changed, "GL_EXT_framebuffer_object"));
    interposer.SetVersion("1.3 Mesa");
    EXPECT_STREQ(reinterpret_cast<const char*>(gl.GetString(GL_VERSION)), "1.3 Mesa");
}

TEST_F(GLTable, ChosenIntegerQueriesAreAnsweredWithoutGL) {
    GLInterposer interposer;
    // The value has to stay below the driver's own, or the last check could not tell the two
    // apart.
    interposer.SetInteger(GL_MAX_TEXTURE_UNITS, {3});
    GLint v = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    EXPECT_EQ(v, 3);
    interposer.ClearInteger(GL_MAX_TEXTURE_UNITS);
    gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    EXPECT_GT(v, 3); // Mesa's own answer
}

TEST_F(GLTable, RecordedCallsCanBeKeptFromGL) {
    GLInterposer interposer;
    interposer.Record("glClearColor", /*swallow=*/true);
    gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    auto calls = interposer.Recorded("glClearColor");
    ASSERT_EQ(calls.size(), 1u);
    // Arguments are indexed by position, so [1] is green; 0.5 is exact in a float and survives
    // widening to double.
    EXPECT_DOUBLE_EQ(calls[0][1].f, 0.5);
    GLfloat colour[4] = {};
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[1], 0.0f); // never reached GL
}

TEST(GLTableLoader, RefusedNamesResolveToNull) {
    // Shows that the name resolves at first, so the later null comes from the refusal.
    EXPECT_NE(ARBHelper::GetProcAddress("glGetQueryObjecti64vEXT"), nullptr);
    GLInterposer interposer;
    interposer.RefuseProcAddress("glGetQueryObjecti64vEXT");
    EXPECT_EQ(ARBHelper::GetProcAddress("glGetQueryObjecti64vEXT"), nullptr);
    EXPECT_NE(ARBHelper::GetProcAddress("glDrawArraysInstancedARB"), nullptr);
    EXPECT_EQ(ARBHelper::GetProcAddress(nullptr), nullptr);
}

} // namespace
