// The path of an effect: a fragment text encoded at build time by gantry-encode-shader,
// decoded, built into a program, and a textured quad drawn through GLMesh.
#include "ShaderFixture.h"

#include "Common/OpenGLHelpers/GLTexture.h"
#include "Common/OpenGLHelpers/ShaderDecoder.h"
#include "EncodedTintFragment.h"

#include <Gantry/GLMesh.h>

#include <gtest/gtest.h>

#include <memory>

// Guards against a decoded text that differs from what was encoded, and against any
// break between program, uniforms, sampler units and mesh arrays: the pixels must be the
// texture's texels times the tint.
TEST_F(ShaderTest, EncodedProgramDrawsATexturedQuad) {
    int decodedLength = 0;
    ShaderDecoder decoder;
    std::unique_ptr<char[]> fragment(decoder.DoDecode(
        kTintFragment, kTintFragmentLength, kTintFragmentDecodedLength, kTintFragmentCheck, decodedLength));
    ASSERT_NE(fragment, nullptr);
    ASSERT_EQ(decodedLength, kTintFragmentDecodedLength);
    EXPECT_EQ(std::string(fragment.get(), 16), "// Samples the i");

    GLShader shader;
    ASSERT_TRUE(shader.Init(&holder, PassVertex(), std::strlen(PassVertex()), fragment.get(),
                            static_cast<unsigned long>(decodedLength), nullptr, 0));

    // Texels in B, G, R, A order; the first row is the bottom one.
    const unsigned char texels[] = {0,   0, 255, 255, 0,   255, 0,   255,  // red, green
                                    255, 0, 0,   255, 255, 255, 255, 255}; // blue, white
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 2, 2));
    ASSERT_TRUE(texture.SetData(PF_BGRA8, const_cast<unsigned char*>(texels), 0));

    TestTarget target(4, 4);
    ASSERT_TRUE(target.complete);
    shader.Bind();
    ASSERT_TRUE(shader.SetTex2D("image", &texture));
    ASSERT_TRUE(shader.SetFloat4("tint", 1.0f, 1.0f, 0.0f, 1.0f));

    GLMesh quad;
    quad.Begin(GL_TRIANGLE_STRIP, false, true, false, false);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : corners) {
        quad.Texture((c[0] + 1) / 2, (c[1] + 1) / 2, 0, 1);
        quad.Vertex(c[0], c[1], 0, 1);
    }
    quad.End();
    quad.Draw(-1, nullptr);

    EXPECT_EQ(target.Pixel(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(target.Pixel(3, 0), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(target.Pixel(0, 3), (RGBA8{0, 0, 0, 255}));     // blue times a tint without blue
    EXPECT_EQ(target.Pixel(3, 3), (RGBA8{255, 255, 0, 255})); // white tinted yellow
    EXPECT_EQ(DrainErrors(), 0);
    texture.Free();
    shader.Free();
}
