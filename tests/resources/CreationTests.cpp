// Creation and hand-back of every kind of object: reuse, upload, storage formats, the
// retry after a failed allocation, shader texts, and what a hand-back undoes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ResourcesFixture.h"
#include "ShaderEncoder.h"

using namespace resources_test;

namespace {

class CreationTest : public SharedContextResourcesTest {
protected:
    IGLShader* Shader(const char* vertex, const char* fragment) {
        return manager->CreateShader(context, vertex, fragment, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
                                     0);
    }

    static GLint TextureLevelParameter(const TextureParams& texture, GLenum pname) {
        GLint value = -1;
        GLint previous = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        gl.BindTexture(GL_TEXTURE_2D, NameOf(texture));
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &value);
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return value;
    }
};

// Guards against a named texture from the pool being uploaded again (its contents are
// the caller's by name), and an unnamed one not being uploaded (its contents are unknown).
TEST_F(CreationTest, ReuseUploadsOnlyUnnamedTextures) {
    std::vector<uint32_t> pixels(8 * 8, 0xFF112233u);
    for (const char* name : {"named", ""}) {
        SCOPED_TRACE(name);
        TextureParams first = Texture(context, name, 8, 8, PF_BGRA8, pixels.data());
        manager->FreeTexture(first);
        const size_t pooled = manager->vTextures.size();
        const int count = manager->nCurrentCacheSize;
        interposer->ResetCounts();
        bool needInit = false;
        TextureParams again = Texture(context, name, 8, 8, PF_BGRA8, pixels.data(), &needInit);
        EXPECT_EQ(pooled, manager->vTextures.size());
        EXPECT_EQ(count, manager->nCurrentCacheSize);
        EXPECT_EQ(name[0] ? 0u : 1u, interposer->Calls("glTexSubImage2D"));
        EXPECT_EQ(name[0] == '\0', needInit);
        EXPECT_EQ(0u, interposer->Calls("glTexImage2D"));
        manager->FreeTexture(again);
    }
}

struct FormatCase {
    PixelFormat format;
    int width;
    GLint internalFormat;
    GLenum uploadType;
    GLint rowLength; // pixels per row of the upload
};

// Guards against the wrong storage for a format, the ALT formats uploading as anything
// but their plain forms, and packed rows of the wrong width.
TEST_F(CreationTest, FormatsChooseStorageAndUpload) {
    const FormatCase cases[] = {
        {PF_BGRA8, 10, GL_RGBA8, GL_UNSIGNED_INT_8_8_8_8_REV, 10},
        {PF_BGRA8_ALT, 10, GL_RGBA8, GL_UNSIGNED_INT_8_8_8_8_REV, 10},
        {PF_BGRA32F, 10, GL_RGBA32F_ARB, GL_FLOAT, 10},
        {PF_BGRA32F_ALT, 10, GL_RGBA32F_ARB, GL_FLOAT, 10},
        {PF_MONO8, 10, GL_RGBA8, GL_UNSIGNED_BYTE, 10},
        {PF_MONO32F, 10, GL_RGBA8, GL_FLOAT, 10},
        {PF_BGRA16, 100, GL_RGBA16F_ARB, GL_HALF_FLOAT_ARB, 100}, // rows of 800 bytes
    };
    std::vector<unsigned char> pixels(100 * 4 * 16, 0x3C);
    interposer->Record("glTexSubImage2D");
    interposer->Record("glPixelStorei");
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        interposer->ResetCounts();
        TextureParams texture = Texture(context, "fmt", c.width, 4, c.format, pixels.data());
        ASSERT_NE(nullptr, texture.pTexture);
        EXPECT_EQ(c.format, texture.eFormat);
        EXPECT_EQ(c.internalFormat, TextureLevelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT));
        const std::vector<GLInterposer::Call> uploads = interposer->Recorded("glTexSubImage2D");
        ASSERT_FALSE(uploads.empty());
        EXPECT_EQ(c.uploadType, uploads.back()[7].u);
        bool rowLengthSet = false;
        for (const GLInterposer::Call& call : interposer->Recorded("glPixelStorei"))
            if (call[0].u == GL_UNPACK_ROW_LENGTH && static_cast<GLint>(call[1].u) == c.rowLength)
                rowLengthSet = true;
        EXPECT_TRUE(rowLengthSet);
        manager->FreeTexture(texture);
        manager->ClearUnusedResourcesFromCache(context, 1);
    }
}

// Guards against a failed allocation that is not retried after the cache was emptied, or
// a retry that keeps the idle objects that took the memory.
TEST_F(CreationTest, AllocationFailureClearsTheCacheAndRetries) {
    TextureParams idleTexture = Texture(context, "idle", 16, 16);
    const unsigned int idleName = NameOf(idleTexture);
    manager->FreeTexture(idleTexture);
    IGLBuffer2* idleBuffer = manager->CreateBuffer(context, "idle", 64, GL_STREAM_DRAW, nullptr, nullptr);
    manager->FreeBuffer(idleBuffer);

    interposer->ResetCounts();
    interposer->FailNext("glTexImage2D");
    TextureParams texture = Texture(context, "new", 32, 32);
    ASSERT_NE(nullptr, texture.pTexture);
    EXPECT_TRUE(texture.pTexture->isValid());
    EXPECT_EQ(2u, interposer->Calls("glTexImage2D"));
    EXPECT_EQ(32, TextureLevelParameter(texture, GL_TEXTURE_WIDTH));
    EXPECT_FALSE(gl.IsTexture(idleName));
    ASSERT_EQ(1u, manager->vTextures.size());
    EXPECT_TRUE(manager->vBuffers.empty());

    interposer->FailNext("glBufferDataARB");
    IGLBuffer2* buffer = manager->CreateBuffer(context, "new", 256, GL_STREAM_DRAW, nullptr, nullptr);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->isValid());
    EXPECT_EQ(256, buffer->Size());
    EXPECT_EQ(1u, manager->vBuffers.size());

    // A second failure still returns the object, not valid; the caller tests it.
    interposer->FailNext("glTexImage2D", 2);
    TextureParams failed = Texture(context, "failed", 64, 64);
    ASSERT_NE(nullptr, failed.pTexture);
    EXPECT_FALSE(failed.pTexture->isValid());
    EXPECT_EQ(2u, manager->vTextures.size());
}

// Guards against a program that failed to build, or encoded texts that were rejected,
// being recorded; and against identities taken after decoding (the pool would miss).
TEST_F(CreationTest, ShaderBuildsAndRejections) {
    const int count = manager->nCurrentCacheSize;
    EXPECT_EQ(nullptr, Shader(kVertexShader, "void main() { this is not glsl; }"));
    EXPECT_EQ(nullptr, Shader(kVertexShader, ""));
    EXPECT_EQ(nullptr, Shader(nullptr, kFragmentShader));
    EXPECT_TRUE(manager->vShaders.empty());

    IGLShader* plain = Shader(kVertexShader, kFragmentShader);
    ASSERT_NE(nullptr, plain);
    manager->FreeShader(plain);
    EXPECT_EQ(plain, Shader(kVertexShader, kFragmentShader));
    EXPECT_EQ(count, manager->nCurrentCacheSize);

    EncodedShader vertex, fragment;
    ASSERT_TRUE(EncodeShader(kVertexShader, std::strlen(kVertexShader), vertex));
    ASSERT_TRUE(EncodeShader(kFragmentShader, std::strlen(kFragmentShader), fragment));
    auto encoded = [&](long long fragmentCheck) {
        return manager->CreateShader(
            context, vertex.text.data(), fragment.text.data(), nullptr, vertex.length, fragment.length, 0,
            vertex.decodedLength, fragment.decodedLength, 0, vertex.checkValue, fragmentCheck, 0, nullptr, 0);
    };
    EXPECT_EQ(nullptr, encoded(fragment.checkValue + 1));
    EXPECT_EQ(1u, manager->vShaders.size());
    IGLShader* decoded = encoded(fragment.checkValue);
    ASSERT_NE(nullptr, decoded);
    EXPECT_TRUE(decoded->isValid());
    EXPECT_NE(plain, decoded);
    manager->FreeShader(decoded);
    EXPECT_EQ(decoded, encoded(fragment.checkValue));
    EXPECT_EQ(2u, manager->vShaders.size());
}

// Guards against a pooled program built from encoded texts being handed to a request
// with the same encoded bytes but another check value or decoded length (which must be
// decoded, and a wrong check value rejected, with the reason in the log).
TEST_F(CreationTest, EncodedProgramsAreAnsweredByTheirWholeIdentity) {
    CaptureLog();
    EncodedShader vertex, fragment;
    ASSERT_TRUE(EncodeShader(kVertexShader, std::strlen(kVertexShader), vertex));
    ASSERT_TRUE(EncodeShader(kFragmentShader, std::strlen(kFragmentShader), fragment));
    auto encoded = [&](int fragmentDecodedLength, long long fragmentCheck) {
        return manager->CreateShader(
            context, vertex.text.data(), fragment.text.data(), nullptr, vertex.length, fragment.length, 0,
            vertex.decodedLength, fragmentDecodedLength, 0, vertex.checkValue, fragmentCheck, 0, nullptr, 0);
    };
    IGLShader* program = encoded(fragment.decodedLength, fragment.checkValue);
    ASSERT_NE(nullptr, program);
    manager->FreeShader(program);

    EXPECT_EQ(nullptr, encoded(fragment.decodedLength, fragment.checkValue + 1));
    EXPECT_NE(std::string::npos,
              LogText().find("The encoded fragment text was rejected: its check value does not match"));
    // One byte short of the text: its closing brace is missing, so it does not build.
    EXPECT_EQ(nullptr, encoded(fragment.decodedLength - 1, fragment.checkValue));
    EXPECT_EQ(program, encoded(fragment.decodedLength, fragment.checkValue));
}

// Guards against every text ever passed being kept for the life of the process (rejected
// ones too, megabytes each): a text is kept only while a pooled program needs it.
TEST_F(CreationTest, ShaderTextsAreKeptOnlyWhileAProgramNeedsThem) {
    for (int i = 0; i < 20; ++i) {
        std::string text(64 * 1024, ' ');
        text += "void main() { rejected " + std::to_string(i) + "; }";
        EXPECT_EQ(nullptr, Shader(kVertexShader, text.c_str()));
    }
    EXPECT_EQ(0u, manager->mapCodeIds.Size());

    IGLShader* program = Shader(kVertexShader, kFragmentShader);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(2u, manager->mapCodeIds.Size());
    manager->FreeShader(program);
    EXPECT_EQ(2u, manager->mapCodeIds.Size()) << "an idle program may be asked for again";
    manager->ReleaseSharedContext(context);
    manager->Free();
    EXPECT_TRUE(manager->vShaders.empty());
    EXPECT_EQ(0u, manager->mapCodeIds.Size());
}

// Guards against a freed texture staying attached to a bound framebuffer (drawing would
// go on into an idle object that another caller may receive).
TEST_F(CreationTest, FreeTextureDetachesItFromBoundFramebuffers) {
    TextureParams texture = Texture(context, "target", 32, 32);
    GLFrameBufferObject* fbo = manager->CreateFBO(context, 32, 32, PF_BGRA8);
    ASSERT_NE(nullptr, fbo);
    const GLenum target = context->bEXT_framebuffer_blit ? GL_DRAW_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT;
    ASSERT_TRUE(context->BindFramebuffer(target, fbo));
    ASSERT_TRUE(fbo->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, NameOf(texture)));

    manager->FreeTexture(texture);
    EXPECT_EQ(0u, fbo->GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(0, AttachedObjectName(target, GL_COLOR_ATTACHMENT0_EXT));
    const TextureParams empty = {};
    EXPECT_EQ(0, std::memcmp(&empty, &texture, sizeof(texture)));
    EXPECT_EQ(0, manager->vTextures[0].nRef);
}

// Guards against a wrapped host texture being pooled, deleted, or handed back with the
// settings the effect left on it.
TEST_F(CreationTest, WrappedHostTextureIsRestoredAndKept) {
    EXPECT_EQ(nullptr, manager->WrapExternalTexture(context, 0));
    EXPECT_EQ(nullptr, manager->WrapExternalTexture(nullptr, 1));

    GLuint hostTexture = 0;
    gl.GenTextures(1, &hostTexture);
    gl.BindTexture(GL_TEXTURE_2D, hostTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    IGLTexture2* wrapped = manager->WrapExternalTexture(context, hostTexture);
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(4, wrapped->Width());
    EXPECT_TRUE(wrapped->SetFilter(GL_NEAREST));
    EXPECT_TRUE(wrapped->SetWrapping(GL_CLAMP_TO_EDGE));
    EXPECT_TRUE(manager->vTextures.empty());

    TextureParams texture = {};
    texture.pTexture = wrapped;
    manager->FreeTexture(texture);
    EXPECT_EQ(nullptr, texture.pTexture);
    EXPECT_TRUE(manager->vTextures.empty());
    ASSERT_TRUE(gl.IsTexture(hostTexture));
    gl.BindTexture(GL_TEXTURE_2D, hostTexture);
    GLint value = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(GL_LINEAR, value);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(GL_REPEAT, value);
}

// Guards against a buffer that goes idle still bound (a later draw would read it), and
// against buffer contents given at creation (new buffers have undefined contents).
TEST_F(CreationTest, BufferHandBackUnbindsIt) {
    unsigned char data[64] = {1};
    interposer->Record("glBufferDataARB");
    IGLBuffer2* buffer = manager->CreateBuffer(context, "vb", 64, GL_STREAM_DRAW, data, nullptr);
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(1u, interposer->Recorded("glBufferDataARB").size());
    EXPECT_EQ(0u, interposer->Recorded("glBufferDataARB")[0][2].u);
    ASSERT_TRUE(buffer->Bind(GL_ARRAY_BUFFER));
    EXPECT_EQ(static_cast<GLint>(buffer->getBufferID()), [] {
        GLint bound = 0;
        gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        return bound;
    }());
    EXPECT_TRUE(manager->FreeBuffer(buffer));
    GLint bound = -1;
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(0, bound);
    EXPECT_EQ(0, manager->vBuffers[0].nRef);
}

// Guards against objects that fill no video memory being counted, and against render
// buffers with samples on a context without multisampling being made.
TEST_F(CreationTest, CountsAndCapabilityRefusals) {
    TextureParams texture = Texture(context, "", 32, 32);
    EXPECT_EQ(4, manager->nCurrentCacheSize);
    IGLQueryObject* query = manager->CreateQueryObject(context, "q", nullptr);
    GLFrameBufferObject* fbo = manager->CreateFBO(context, 32, 32, PF_BGRA16);
    GLFrameBufferObject* fixed = manager->CreateFBO(context, 32, 32, PF_MONO32F);
    ASSERT_TRUE(query && fbo && fixed);
    EXPECT_TRUE(fbo->isFloat());
    EXPECT_FALSE(fixed->isFloat());
    EXPECT_EQ(4, manager->nCurrentCacheSize);
    manager->FreeQuery(query);
    bool needInit = false;
    EXPECT_EQ(query, manager->CreateQueryObject(context, "q", &needInit));
    EXPECT_FALSE(needInit);
    manager->FreeTexture(texture);

    interposer->HideExtension("GL_EXT_framebuffer_multisample");
    ASSERT_TRUE(context->Initialize(false));
    EXPECT_EQ(nullptr, manager->CreateRenderBufferImage(context, GL_RGBA8, 8, 8, 4));
    EXPECT_TRUE(manager->vRenderBuffers.empty());
    EXPECT_NE(nullptr, manager->CreateRenderBufferImage(context, GL_RGBA8, 8, 8, 0));
}

// Guards against bad arguments reaching GL or the pools, and against hand-backs that
// follow a pointer the manager never handed out.
TEST_F(CreationTest, BadArgumentsCreateNothing) {
    bool needInit = false;
    const TextureParams empty = {};
    for (auto size : {std::pair<int, int>{0, 8}, {8, -1}, {-8, -8}}) {
        TextureParams texture =
            Texture(context, "bad", size.first, size.second, PF_BGRA8, nullptr, &needInit);
        EXPECT_EQ(0, std::memcmp(&empty, &texture, sizeof(texture)));
        EXPECT_TRUE(needInit);
    }
    TextureParams texture = Texture(nullptr, "null");
    EXPECT_EQ(0, std::memcmp(&empty, &texture, sizeof(texture)));
    EXPECT_EQ(nullptr, manager->CreateBuffer(context, "bad", -1, GL_STREAM_DRAW, nullptr, nullptr));
    EXPECT_EQ(nullptr, manager->CreateBuffer(nullptr, "null", 16, GL_STREAM_DRAW, nullptr, nullptr));
    EXPECT_EQ(nullptr, manager->CreateQueryObject(nullptr, "null", nullptr));
    EXPECT_EQ(nullptr, manager->CreateShader(nullptr, kVertexShader, kFragmentShader, nullptr, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(nullptr, manager->CreateShader(context, kVertexShader, kFragmentShader, nullptr, -5, 0, 0, 0, 0,
                                             0, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(nullptr, manager->CreateRenderBufferImage(context, GL_RGBA8, -1, 8, 0));
    EXPECT_EQ(nullptr, manager->CreateFBO(context, 0, 8, PF_BGRA8));
    EXPECT_TRUE(manager->vTextures.empty() && manager->vBuffers.empty() && manager->vShaders.empty() &&
                manager->vRenderBuffers.empty() && manager->vFBOs.empty() && manager->vQueries.empty());

    // Pointers that are not the manager's: nothing is followed, the caller's record is cleared.
    alignas(16) unsigned char junk[256];
    std::memset(junk, 0x5A, sizeof(junk));
    TextureParams foreign;
    std::memset(&foreign, 0, sizeof(foreign));
    foreign.pTexture = reinterpret_cast<IGLTexture2*>(junk);
    foreign.nWidth = 9;
    manager->FreeTexture(foreign);
    EXPECT_EQ(0, std::memcmp(&empty, &foreign, sizeof(foreign)));
    EXPECT_TRUE(manager->FreeBuffer(reinterpret_cast<IGLBuffer*>(junk)));
    EXPECT_TRUE(manager->FreeQuery(reinterpret_cast<IGLQueryObject*>(junk)));
    EXPECT_TRUE(manager->FreeShader(reinterpret_cast<IGLShader*>(junk)));
    EXPECT_TRUE(manager->FreeShader(nullptr));
    manager->FreeFBO(context, nullptr);
    manager->ReleaseSharedContext(nullptr);
}

// Mend: objects still handed out when their context is destroyed keep a live wrapper to
// point at; handing them back later is safe, and the records leave the pools without GL.
TEST_F(CreationTest, ObjectsOutlivingTheirContextAreHandedBackSafely) {
    GLContextHolder* other = Private();
    TextureParams texture = Texture(other, "outlives", 16, 16);
    ASSERT_NE(nullptr, texture.pTexture);
    manager->ReleaseSharedContext(other);
    manager->ReleaseSharedContext(context);
    manager->Free();
    ASSERT_EQ(1u, manager->vTextures.size());
    EXPECT_TRUE(manager->vContexts.empty());
    EXPECT_EQ(1, manager->nCurrentCacheSize);

    ASSERT_TRUE(host->MakeCurrent());
    interposer->ResetCounts();
    manager->FreeTexture(texture);
    EXPECT_EQ(nullptr, texture.pTexture);
    ASSERT_EQ(1u, manager->vTextures.size());
    EXPECT_TRUE(manager->vTextures[0].bOrphaned);
    context = Shared();
    manager->ClearUnusedResourcesFromCache(context, 1);
    EXPECT_TRUE(manager->vTextures.empty());
    EXPECT_EQ(0, manager->nCurrentCacheSize);
    EXPECT_EQ(0u, interposer->Calls("glDeleteTextures"));
}

} // namespace
