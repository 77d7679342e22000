// Creations that fail or are refused: sizes above the context's limits, allocations that
// fail twice, uploads that fail. What a caller gets then, and what stays in the pools.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "MissingFeatures.h"
#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

class FailedCreationTest : public SharedContextResourcesTest {
protected:
    bool AllPooledObjectsValid() const {
        for (const TextureData& record : manager->vTextures)
            if (!record.pObject->isValid()) return false;
        for (const BufferData& record : manager->vBuffers)
            if (!record.pObject->isValid()) return false;
        for (const QueryObjectData& record : manager->vQueries)
            if (!record.pObject->isValid()) return false;
        return true;
    }
};

// Guards against sizes above the context's limits reaching GL (Mesa aborts the process
// on some of them instead of refusing), and against such a request being reported as a
// success or leaving anything in the pools.
TEST_F(FailedCreationTest, SizesAboveTheContextsLimitsNeverReachGL) {
    CaptureLog();
    struct Case {
        const char* what;
        int width;
        int height;
        PixelFormat format;
    };
    const Case cases[] = {
        {"one above a lowered limit", 65, 8, PF_BGRA8},
        {"INT_MAX", INT_MAX, 8, PF_BGRA8},
        {"2^28", 1 << 28, 1, PF_BGRA8},
        {"2^26 float", 4, 1 << 26, PF_BGRA32F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interposer->ResetCounts();
        if (c.width == 65) interposer->SetInteger(GL_MAX_TEXTURE_SIZE, {64});
        bool needInit = false;
        TextureParams texture = Texture(context, "huge", c.width, c.height, c.format, nullptr, &needInit);
        interposer->ClearInteger(GL_MAX_TEXTURE_SIZE);
        const TextureParams empty = {};
        EXPECT_EQ(0, std::memcmp(&empty, &texture, sizeof(texture)));
        EXPECT_TRUE(needInit);
        EXPECT_EQ(0u, interposer->Calls("glTexImage2D"));
        EXPECT_EQ(0u, interposer->Calls("glGenTextures"));
    }
    EXPECT_NE(std::string::npos,
              LogText().find("Texture of 65x8 with 0 samples is above the context's limits"));

    interposer->SetInteger(GL_MAX_RENDERBUFFER_SIZE_EXT, {64});
    interposer->SetInteger(GL_MAX_SAMPLES_EXT, {2});
    interposer->SetInteger(GL_MAX_TEXTURE_SIZE, {64});
    EXPECT_EQ(nullptr, manager->CreateRenderBufferImage(context, GL_RGBA, 65, 8, 0));
    EXPECT_EQ(nullptr, manager->CreateRenderBufferImage(context, GL_RGBA, 8, 8, 4));
    EXPECT_EQ(nullptr, manager->CreateFBO(context, 8, 65, PF_BGRA8));
    EXPECT_EQ(0u, interposer->Calls("glGenRenderbuffersEXT"));
    EXPECT_EQ(0u, interposer->Calls("glGenFramebuffersEXT"));
    EXPECT_TRUE(manager->vTextures.empty() && manager->vRenderBuffers.empty() && manager->vFBOs.empty());

    // Within the limits all goes on as before (single-sampled on a driver without
    // multisampling, whose real limit the interposer cannot raise).
    EXPECT_NE(nullptr, manager->CreateRenderBufferImage(context, GL_RGBA, 64, 8, HasSamples(2) ? 2 : 0));
    EXPECT_NE(nullptr, manager->CreateFBO(context, 64, 64, PF_BGRA8));
}

// Guards against an object whose allocation failed twice being reported valid, read back
// as if it held pixels, or handed out again from its pool to the next request.
TEST_F(FailedCreationTest, ObjectsWithoutStorageAreNotValidAndNeverServedAgain) {
    struct Case {
        const char* failingEntry;
        std::function<bool()> createAndHandBack; // the object's validity
        std::function<size_t()> pooled;
    };
    std::vector<uint32_t> pixels(8 * 8, 0x11223344u);
    const Case cases[] = {
        {"glTexImage2D",
         [&] {
             TextureParams texture = Texture(context, "named", 8, 8, PF_BGRA8, pixels.data());
             const bool valid = texture.pTexture->isValid();
             if (!valid) {
                 EXPECT_EQ(0u, texture.pTexture->getTextureID());
                 std::vector<uint32_t> out(64, 0);
                 EXPECT_FALSE(manager->DumpTexture(context, texture, 8, 8, 0, out.data()));
             }
             manager->FreeTexture(texture);
             return valid;
         },
         [&] { return manager->vTextures.size(); }},
        {"glBufferDataARB",
         [&] {
             IGLBuffer2* buffer =
                 manager->CreateBuffer(context, "named", 64, GL_STREAM_DRAW, nullptr, nullptr);
             const bool valid = buffer->isValid();
             manager->FreeBuffer(buffer);
             return valid;
         },
         [&] { return manager->vBuffers.size(); }},
        {"glGenQueriesARB",
         [&] {
             IGLQueryObject* query = manager->CreateQueryObject(context, "named", nullptr);
             const bool valid = query->isValid();
             manager->FreeQuery(query);
             return valid;
         },
         [&] { return manager->vQueries.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingEntry);
        interposer->FailNext(c.failingEntry, 2);
        EXPECT_FALSE(c.createAndHandBack());
        EXPECT_EQ(2u, interposer->Calls(c.failingEntry));
        EXPECT_EQ(0u, c.pooled()) << "an object without storage stays in its pool";
        EXPECT_EQ(0, manager->nCurrentCacheSize);

        // The same request again makes a new, valid object.
        EXPECT_TRUE(c.createAndHandBack());
        EXPECT_EQ(1u, c.pooled());
        EXPECT_TRUE(AllPooledObjectsValid());
    }
}

// Guards against a named texture whose upload failed coming back from the pool as if it
// held the caller's pixels (no upload, pbNeedInit false, wrong pixels for good).
TEST_F(FailedCreationTest, FailedUploadDoesNotCountAsGivenContents) {
    std::vector<uint32_t> pixels(8 * 8, 0xFF336699u);
    interposer->FailNext("glTexSubImage2D");
    TextureParams first = Texture(context, "frame", 8, 8, PF_BGRA8, pixels.data());
    ASSERT_TRUE(first.pTexture && first.pTexture->isValid());
    const unsigned int name = NameOf(first);
    manager->FreeTexture(first);

    interposer->ResetCounts();
    bool needInit = false;
    TextureParams again = Texture(context, "frame", 8, 8, PF_BGRA8, pixels.data(), &needInit);
    EXPECT_EQ(name, NameOf(again)) << "the pooled texture itself is reused";
    EXPECT_TRUE(needInit);
    EXPECT_EQ(1u, interposer->Calls("glTexSubImage2D"));
    std::vector<uint32_t> out(64, 0);
    ASSERT_TRUE(manager->DumpTexture(context, again, 8, 8, 0, out.data()));
    EXPECT_EQ(pixels, out);
    manager->FreeTexture(again);

    // Once uploaded, the contents count as given again.
    interposer->ResetCounts();
    TextureParams kept = Texture(context, "frame", 8, 8, PF_BGRA8, pixels.data(), &needInit);
    EXPECT_FALSE(needInit);
    EXPECT_EQ(0u, interposer->Calls("glTexSubImage2D"));
    manager->FreeTexture(kept);
}

} // namespace
