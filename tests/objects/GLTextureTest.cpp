// Texture wrapper: allocation, upload formats and strides, unit keeping, parameter
// caching, adoption of host textures and release.

#include <Gantry/Identities.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Common/OpenGLHelpers/GLTexture.h"
#include "ObjectsFixture.h"

namespace {

class GLTextureTest : public ObjectsTest {
protected:
    // Level 0 of the texture as RGBA floats, read from GL.
    std::vector<float> ReadBack(GLTexture& texture) {
        std::vector<float> pixels(static_cast<size_t>(texture.Width() * texture.Height() * 4), -1.f);
        holder.SetActiveTextureStage(texture.Bind());
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
        return pixels;
    }

    // A parameter of a texture, read from GL; the binding is put back so that the
    // holder's shadow stays right.
    GLint TexParameter(GLuint name, GLenum pname) {
        const GLint bound = GLInteger(GL_TEXTURE_BINDING_2D);
        gl.BindTexture(GL_TEXTURE_2D, name);
        GLint value = -1;
        gl.GetTexParameteriv(GL_TEXTURE_2D, pname, &value);
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        return value;
    }

    // A texture of the host, width x height RGBA8, with these parameters set (the others
    // keep GL's defaults); left unbound.
    static GLuint HostTexture(int width, int height,
                              std::initializer_list<std::pair<GLenum, GLint>> parameters) {
        GLuint name = 0;
        gl.GenTextures(1, &name);
        gl.BindTexture(GL_TEXTURE_2D, name);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        for (const auto& parameter : parameters)
            gl.TexParameteri(GL_TEXTURE_2D, parameter.first, parameter.second);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        return name;
    }

    // Shadow and GL agree that `name` is bound on `unit`.
    void ExpectBoundOn(GLuint name, int unit) {
        EXPECT_EQ(holder.GetActiveTextureId(unit), name);
        GLint active = GLInteger(GL_ACTIVE_TEXTURE);
        gl.ActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
        gl.ActiveTextureARB(static_cast<GLenum>(active));
    }
};

// BGRA8 pixel as it lies in memory (8_8_8_8_REV read as a little-endian word).
uint32_t Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// Guards the allocation check that must work whatever the dynamic-log switch says: an
// out-of-memory texture must fail so that the manager clears its cache. An error that
// was already pending cannot be blamed on the allocation.
TEST_F(GLTextureTest, InitReportsFailedAllocationWithLoggingOff) {
    struct Case {
        const char* name;
        bool pendingError;
        bool allocationFails;
        bool expected;
    };
    const Case cases[] = {
        {"allocates", false, false, true},
        {"out of memory", false, true, false},
        {"error pending before the allocation", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pendingError) interposer->InjectError(GL_INVALID_ENUM);
        if (c.allocationFails) interposer->FailNext("glTexImage2D");
        GLTexture texture;
        EXPECT_EQ(texture.Init(&holder, GL_RGBA8, 64, 32), c.expected);
        EXPECT_NE(texture.GetID(), 0u) << "the name stays generated until Free";
        texture.Free();
        DrainErrors();
    }
}

// Guards the 64-bit size arithmetic: a 16384 x 16384 RGBA32F texture is 4 GiB, which
// wraps a 32-bit product to 0.
TEST_F(GLTextureTest, MemorySizeIsComputedWithoutOverflow) {
    struct Case {
        unsigned int internalFormat;
        int width, height;
        int depth;
        unsigned int kib;
    };
    const Case cases[] = {
        {GL_RGBA32F_ARB, 16384, 16384, 16, 4194304u},
        {GL_RGBA32F_ARB, 1024, 1024, 16, 16384u},
        {GL_RGBA16F_ARB, 1000, 1000, 8, 7812u},
        {GL_RGBA8, 100, 50, 4, 19u},
        {GL_ALPHA8, 1024, 1024, 1, 1024u},
        {GL_ALPHA16F_ARB, 1000, 1000, 2, 1953u},
        {GL_ALPHA32F_ARB, 64, 64, 4, 16u},
        {GL_RGB8, 1024, 1024, 0, 0u},
    };
    // Only the arithmetic is under test: keep the storage calls from reaching GL.
    interposer->Record("glTexImage2D", /*swallow=*/true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.internalFormat << std::dec << " " << c.width);
        GLTexture texture;
        ASSERT_TRUE(texture.Init(&holder, c.internalFormat, c.width, c.height));
        EXPECT_EQ(texture.GetDepthSize(), c.depth);
        EXPECT_EQ(texture.GetUsingMemorySize(), c.kib);
        texture.Free();
    }
}

// Guards the unpack row length: tight rows (rowBytes 0), padded rows and a stride that
// is not a whole number of pixels (the remainder is dropped), and the context's own
// row length put back so that later uploads are not skewed. The pixels read back show
// which stride GL used.
TEST_F(GLTextureTest, SetDataRowLengthsAndReset) {
    struct Case {
        int rowBytes;
        GLint rowLength;
    };
    const Case cases[] = {{0, 100}, {404, 101}, {402, 100}};
    const int width = 100, height = 3;
    interposer->Record("glPixelStorei");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowBytes);
        GLTexture texture;
        ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, width, height));
        const int stride = c.rowLength * 4; // the stride GL walks
        std::vector<uint8_t> data(static_cast<size_t>(stride) * height + 16, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = Bgra(static_cast<uint8_t>(x), static_cast<uint8_t>(10 * y), 7, 255);
                std::memcpy(&data[static_cast<size_t>(y * stride + x * 4)], &pixel, 4);
            }
        const size_t before = interposer->Recorded("glPixelStorei").size();

        ASSERT_TRUE(texture.SetData(PF_BGRA8, data.data(), c.rowBytes));

        const auto calls = interposer->Recorded("glPixelStorei");
        ASSERT_GT(calls.size(), before);
        EXPECT_EQ(calls[before][0].u, static_cast<uint64_t>(GL_UNPACK_ROW_LENGTH));
        EXPECT_EQ(calls[before][1].u, static_cast<uint64_t>(c.rowLength));
        EXPECT_EQ(GLInteger(GL_UNPACK_ROW_LENGTH), 0);

        const std::vector<float> pixels = ReadBack(texture);
        for (int y = 0; y < height; ++y) {
            const float* last = &pixels[(static_cast<size_t>(y) * width + width - 1) * 4];
            EXPECT_NEAR(last[2], 99 / 255.f, 1e-3) << "row " << y;     // blue carries x
            EXPECT_NEAR(last[1], static_cast<float>(10 * y) / 255.f, 1e-3) << "row " << y; // green carries y
        }
        texture.Free();
    }
}

// Guards the address arithmetic of bottom-up rows: with rowBytes -400 on a 100 x 50
// texture the first texture row is read 49 x 400 bytes below the given pointer, and
// nothing is read outside the caller's rows.
TEST_F(GLTextureTest, SetDataNegativeStrideReadsRowsFromTheRightAddresses) {
    const int width = 100, height = 50, stride = 400;
    std::vector<uint32_t> memory(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            memory[static_cast<size_t>(row * width + x)] =
                Bgra(static_cast<uint8_t>(row), static_cast<uint8_t>(x), 0, 255);
    // The caller's first row is the highest one in memory.
    uint8_t* first = reinterpret_cast<uint8_t*>(memory.data()) + static_cast<size_t>(height - 1) * stride;

    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, width, height));
    interposer->Record("glTexSubImage2D");
    ASSERT_TRUE(texture.SetData(PF_BGRA8, first, -stride));

    const auto calls = interposer->Recorded("glTexSubImage2D");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][8].u, reinterpret_cast<uintptr_t>(memory.data()));

    const std::vector<float> pixels = ReadBack(texture);
    for (int y : {0, 1, 25, 49}) {
        const float* p = &pixels[(static_cast<size_t>(y) * width + 3) * 4];
        EXPECT_NEAR(p[2], static_cast<float>(y) / 255.f, 1e-3) << "texture row " << y << " comes from memory row " << y;
        EXPECT_NEAR(p[1], 3 / 255.f, 1e-3);
    }
}

// Guards the format table: each accepted PixelFormat reaches GL with the right format
// and type, so the channels read back where they belong (BGRA order swapped into RGBA,
// one-channel data into red).
TEST_F(GLTextureTest, SetDataUploadsEveryAcceptedFormat) {
    struct Case {
        const char* name;
        PixelFormat format;
        unsigned int internalFormat;
        std::vector<uint8_t> pixel; // one pixel of caller data
        std::array<float, 4> rgba;  // expected read-back
        float tolerance;
    };
    auto bytes = [](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    };
    const uint32_t bgra8 = Bgra(10, 20, 30, 40);
    const float bgra32[4] = {0.125f, 0.25f, 0.5f, 0.75f};
    const float mono32 = 0.5f;
    const uint16_t bgra16[4] = {0x3400, 0x3800, 0x3A00, 0x3C00}; // 0.25 0.5 0.75 1.0
    const uint8_t mono8 = 200;
    const Case cases[] = {
        {"PF_BGRA8",
         PF_BGRA8,
         GL_RGBA8,
         bytes(&bgra8, 4),
         {30 / 255.f, 20 / 255.f, 10 / 255.f, 40 / 255.f},
         1e-3f},
        {"PF_BGRA8_ALT",
         PF_BGRA8_ALT,
         GL_RGBA8,
         bytes(&bgra8, 4),
         {30 / 255.f, 20 / 255.f, 10 / 255.f, 40 / 255.f},
         1e-3f},
        {"PF_BGRA32F", PF_BGRA32F, GL_RGBA32F_ARB, bytes(bgra32, 16), {0.5f, 0.25f, 0.125f, 0.75f}, 1e-6f},
        {"PF_BGRA32F_ALT",
         PF_BGRA32F_ALT,
         GL_RGBA32F_ARB,
         bytes(bgra32, 16),
         {0.5f, 0.25f, 0.125f, 0.75f},
         1e-6f},
        {"PF_MONO8", PF_MONO8, GL_RGBA8, bytes(&mono8, 1), {200 / 255.f, 0.f, 0.f, 1.f}, 1e-3f},
        {"PF_MONO32F", PF_MONO32F, GL_RGBA8, bytes(&mono32, 4), {0.5f, 0.f, 0.f, 1.f}, 1.f / 255},
        {"PF_BGRA16", PF_BGRA16, GL_RGBA16F_ARB, bytes(bgra16, 8), {0.75f, 0.5f, 0.25f, 1.f}, 1e-6f},
    };
    const int width = 5, height = 3; // odd width: rows of one-byte pixels are not 4-aligned
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data;
        for (int i = 0; i < width * height; ++i)
            data.insert(data.end(), c.pixel.begin(), c.pixel.end());
        GLTexture texture;
        ASSERT_TRUE(texture.Init(&holder, c.internalFormat, width, height));
        ASSERT_TRUE(texture.SetData(c.format, data.data(), 0));
        const std::vector<float> pixels = ReadBack(texture);
        for (int i : {0, width * height - 1})
            for (size_t ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(pixels[static_cast<size_t>(i) * 4 + ch], c.rgba[ch], c.tolerance)
                    << "pixel " << i << " channel " << ch;
        texture.Free();
    }
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards uploads against the context's pixel-store state: GL's default alignment of 4
// (rows of a 5-pixel one-byte image are not 4-aligned), a host's alignment of 8, skips
// and byte swapping would each skew the image and make GL read past the caller's rows.
// Every texel must come from its own caller byte, and the context's values come back.
TEST_F(GLTextureTest, SetDataReadsExactlyTheCallerRowsWhateverThePixelStore) {
    struct Store {
        const char* name;
        std::vector<std::pair<GLenum, GLint>> values;
    };
    const Store stores[] = {
        {"GL defaults", {}},
        {"alignment 8", {{GL_UNPACK_ALIGNMENT, 8}}},
        {"skips and swap",
         {{GL_UNPACK_SKIP_ROWS, 1}, {GL_UNPACK_SKIP_PIXELS, 2}, {GL_UNPACK_SWAP_BYTES, GL_TRUE}}},
    };
    struct Format {
        PixelFormat format;
        size_t bytesPerPixel;
    };
    const int width = 5, height = 3;
    for (const Store& store : stores)
        for (Format f : {Format{PF_MONO8, 1}, Format{PF_BGRA8, 4}}) {
            SCOPED_TRACE(testing::Message() << store.name << ", format " << f.format);
            // Byte i of the image is i + 1: each texel shows where GL read it from.
            std::vector<uint8_t> data(static_cast<size_t>(width) * height * f.bytesPerPixel);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(i + 1);
            GLTexture texture;
            ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, width, height));
            for (const auto& value : store.values)
                gl.PixelStorei(value.first, value.second);

            ASSERT_TRUE(texture.SetData(f.format, data.data(), 0));

            for (const auto& value : store.values) {
                EXPECT_EQ(GLInteger(value.first), value.second) << "pixel-store parameter " << value.first;
                gl.PixelStorei(value.first, value.first == GL_UNPACK_ALIGNMENT ? 4 : 0);
            }

            const std::vector<float> pixels = ReadBack(texture);
            for (int i = 0; i < width * height; ++i) {
                // Red holds the first byte of the texel (mono) or its third (BGRA).
                const int byte = f.bytesPerPixel == 1 ? i : i * 4 + 2;
                EXPECT_NEAR(pixels[static_cast<size_t>(i) * 4], static_cast<float>(byte + 1) / 255.f, 1e-3)
                    << "texel " << i;
            }
            texture.Free();
        }
}

// Guards the read past the caller's data: a 5 x 3 one-byte image that ends at a page
// boundary, followed by a page that may not be read. With GL's default alignment GL
// walks rows of 8 bytes and reads 6 bytes into that page.
TEST_F(GLTextureTest, SetDataOfUnalignedRowsStaysInsideTheCallerData) {
    const long page = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(pages) + page, static_cast<size_t>(page), PROT_NONE), 0);
    const int width = 5, height = 3;
    uint8_t* data = static_cast<uint8_t*>(pages) + page - width * height;
    std::memset(data, 90, static_cast<size_t>(width) * height);

    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, width, height));
    EXPECT_TRUE(texture.SetData(PF_MONO8, data, 0));
    const std::vector<float> pixels = ReadBack(texture);
    EXPECT_NEAR(pixels[(static_cast<size_t>(width) * height - 1) * 4], 90 / 255.f, 1e-3);
    texture.Free();
    munmap(pages, static_cast<size_t>(page) * 2);
}

// Guards the refusals: formats the table does not accept, values outside the
// enumeration and PF_BGRA16 without half floats never reach glTexSubImage2D; the
// missing extension is named in an error record.
TEST_F(GLTextureTest, SetDataRefusesFormatsItCannotUpload) {
    std::vector<uint8_t> data(16 * 16 * 16, 0);
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 16, 16));
    for (int format :
         {2, 5, 9, 10, -1, 0x7fffffff}) { // PF_UNSUPPORTED_2, PF_UNSUPPORTED_5, PF_BGRA16_ALT, out of range
        SCOPED_TRACE(format);
        EXPECT_FALSE(texture.SetData(static_cast<PixelFormat>(format), data.data(), 0));
    }
    EXPECT_FALSE(texture.SetData(PF_BGRA8, nullptr, 0)) << "no pixels and no unpack buffer";
    EXPECT_EQ(interposer->Calls("glTexSubImage2D"), 0u);

    ReinitialiseWithout({"GL_ARB_half_float_vertex"});
    GLTexture half;
    ASSERT_TRUE(half.Init(&holder, GL_RGBA16F_ARB, 16, 16));
    CaptureLog();
    EXPECT_FALSE(half.SetData(PF_BGRA16, data.data(), 0));
    EXPECT_EQ(interposer->Calls("glTexSubImage2D"), 0u);
    EXPECT_EQ(CountOf(LogText(), "ARB_half_float_vertex is not supported, cannot set data for PF_BGRA16"), 1u)
        << LogText();
}

// Guards the parameter cache: the first change sets both GL parameters, a repeat costs
// no GL call, and values outside the two accepted ones change nothing.
TEST_F(GLTextureTest, SetFilterAndSetWrappingCacheTheirValue) {
    struct Case {
        const char* name;
        bool (GLTexture::*set)(int);
        int value;
        int refused;
        GLenum first, second;
    };
    const Case cases[] = {
        {"SetFilter", &GLTexture::SetFilter, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_TEXTURE_MIN_FILTER,
         GL_TEXTURE_MAG_FILTER},
        {"SetWrapping", &GLTexture::SetWrapping, GL_REPEAT, GL_MIRRORED_REPEAT, GL_TEXTURE_WRAP_S,
         GL_TEXTURE_WRAP_T},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLTexture texture;
        ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 8, 8));
        interposer->ResetCounts();

        EXPECT_TRUE((texture.*c.set)(c.value));
        EXPECT_EQ(interposer->Calls("glTexParameteri"), 2u);
        interposer->ResetCounts();
        EXPECT_TRUE((texture.*c.set)(c.value));
        EXPECT_FALSE((texture.*c.set)(c.refused));
        EXPECT_EQ(interposer->TotalCalls(), 0u);

        EXPECT_EQ(TexParameter(texture.GetID(), c.first), c.value);
        EXPECT_EQ(TexParameter(texture.GetID(), c.second), c.value);
        texture.Free();
        EXPECT_FALSE((texture.*c.set)(GL_NEAREST)) << "a freed texture refuses";
    }
}

// Guards unit keeping: a still-bound texture costs no GL call in Bind; once another
// texture took its unit it moves to the unit the holder offers, and GL agrees.
TEST_F(GLTextureTest, BindKeepsItsUnitUntilAnotherTextureTakesIt) {
    GLTexture textures[3];
    for (GLTexture& t : textures)
        ASSERT_TRUE(t.Init(&holder, GL_RGBA8, 4, 4));
    GLTexture& moved = textures[2];
    const int unit = moved.Bind();
    ASSERT_GE(unit, 0);

    interposer->ResetCounts();
    EXPECT_EQ(moved.Bind(), unit);
    EXPECT_EQ(interposer->TotalCalls(), 0u);

    GLuint intruder = 0;
    gl.GenTextures(1, &intruder);
    ASSERT_TRUE(holder.BindTexture(intruder, unit));
    const int offered = holder.GetUnusedTextureStage();
    ASSERT_NE(offered, unit);

    EXPECT_EQ(moved.Bind(), offered);
    ExpectBoundOn(moved.GetID(), offered);
    ExpectBoundOn(intruder, unit);

    for (GLTexture& t : textures)
        t.Free();
    gl.DeleteTextures(1, &intruder);
}

// Guards the hand-back of host textures: Free restores the host's four parameters,
// frees the unit in the shadow and never deletes the host's texture.
TEST_F(GLTextureTest, AdoptedTextureIsHandedBackAsFound) {
    const GLuint name = HostTexture(8, 4,
                                    {{GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST},
                                     {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                     {GL_TEXTURE_WRAP_S, GL_REPEAT},
                                     {GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT}});

    GLTexture texture;
    ASSERT_TRUE(texture.InitExternal(&holder, name));
    EXPECT_TRUE(texture.IsExternal());
    EXPECT_EQ(texture.Width(), 8);
    EXPECT_EQ(texture.Height(), 4);
    EXPECT_EQ(texture.InternalFormat(), static_cast<unsigned int>(GL_RGBA8));
    const int unit = texture.Bind();
    ExpectBoundOn(name, unit);

    ASSERT_TRUE(texture.SetFilter(GL_NEAREST));
    ASSERT_TRUE(texture.SetWrapping(GL_CLAMP_TO_EDGE));
    ASSERT_TRUE(texture.Free());

    EXPECT_EQ(holder.GetActiveTextureId(unit), 0u);
    EXPECT_TRUE(gl.IsTexture(name));
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    gl.DeleteTextures(1, &name);
}

// Guards the filter and wrap caches of adopted textures: with GL's default filters
// (NEAREST_MIPMAP_LINEAR, LINEAR) SetFilter(GL_LINEAR) must still set minification (a
// one-level texture with a mipmapped filter samples black), and with wrap modes that
// differ in s and t, SetWrapping of the s mode must still set t.
TEST_F(GLTextureTest, AdoptedTextureCachesOnlyWhatBothParametersHold) {
    const GLuint name =
        HostTexture(4, 4, {{GL_TEXTURE_WRAP_S, GL_REPEAT}, {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}});
    ASSERT_EQ(TexParameter(name, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    ASSERT_EQ(TexParameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    GLTexture texture;
    ASSERT_TRUE(texture.InitExternal(&holder, name));
    ASSERT_TRUE(texture.SetFilter(GL_LINEAR));
    ASSERT_TRUE(texture.SetWrapping(GL_REPEAT));
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_T), GL_REPEAT);

    // Once both hold the value, the cache saves the call again.
    interposer->ResetCounts();
    ASSERT_TRUE(texture.SetFilter(GL_LINEAR));
    ASSERT_TRUE(texture.SetWrapping(GL_REPEAT));
    EXPECT_EQ(interposer->Calls("glTexParameteri"), 0u);
    ASSERT_TRUE(texture.Free());
    gl.DeleteTextures(1, &name);
}

// Guards release of the library's own textures: the GL texture is deleted and no unit
// of the shadow keeps its name, so a texture that reuses the name is really bound.
TEST_F(GLTextureTest, OwnTextureIsDeletedAndLeavesNoShadowEntry) {
    GLTexture texture;
    ASSERT_TRUE(texture.Init(&holder, GL_RGBA8, 4, 4));
    const GLuint name = texture.GetID();
    const int other = texture.Bind() + 1;
    ASSERT_LT(other, holder.GetNumTextureStages());
    ASSERT_TRUE(holder.BindTexture(name, other)); // also bound on a second unit

    ASSERT_TRUE(texture.Free());
    EXPECT_FALSE(gl.IsTexture(name));
    for (int unit = 0; unit < holder.GetNumTextureStages(); ++unit)
        EXPECT_NE(holder.GetActiveTextureId(unit), name) << "unit " << unit;
    EXPECT_FALSE(texture.isValid());
    EXPECT_EQ(texture.Bind(), -1);
}

// Guards against writing through a bind that did not happen: on a holder that is not
// initialised nothing is bound, so Init must not allocate into (and InitExternal must not
// read, restore or delete) whatever texture the host left on the active unit.
TEST_F(GLTextureTest, HolderThatCannotBindLeavesTheHostTextureAlone) {
    GLuint hostTexture = 0;
    gl.GenTextures(1, &hostTexture);
    gl.BindTexture(GL_TEXTURE_2D, hostTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    GLContextHolder uninitialised;
    ASSERT_TRUE(uninitialised.Attach(GLContext{HostCGL()}));
    GLTexture made, adopted;
    EXPECT_FALSE(made.Init(&uninitialised, GL_RGBA32F_ARB, 64, 64));
    EXPECT_FALSE(adopted.InitExternal(&uninitialised, hostTexture));
    made.Free();
    adopted.Free();

    EXPECT_TRUE(gl.IsTexture(hostTexture));
    EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(hostTexture));
    GLint width = 0, format = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(TexParameter(hostTexture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    gl.DeleteTextures(1, &hostTexture);
}

// Guards the component identity table and the absence of reference counting.
TEST_F(GLTextureTest, QueryInterfaceAnswersTheTextureIdentities) {
    GLTexture texture;
    for (const _GUID* iid : {&IID_IUnknown, &IID_GLTexture, &IID_GLTexture2}) {
        void* out = nullptr;
        EXPECT_EQ(texture.QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IGLTexture2*>(&texture));
    }
    void* out = &texture;
    EXPECT_EQ(texture.QueryInterface(IID_GLBuffer, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(texture.QueryInterface(IID_GLTexture, nullptr), E_NOINTERFACE);
    EXPECT_EQ(texture.AddRef(), 1u);
    EXPECT_EQ(texture.Release(), 1u);
    EXPECT_EQ(texture.Release(), 1u);
}

} // namespace
