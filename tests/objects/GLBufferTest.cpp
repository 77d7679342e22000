// Buffer wrapper: creation, the bound-buffer precondition, range checks, mapping and
// release.

#include <Gantry/Identities.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/OpenGLHelpers/GLBuffer.h"
#include "ObjectsFixture.h"

namespace {

const long long kSize = 64;

class GLBufferTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(buffer.Init(&holder, GL_STREAM_DRAW_ARB, kSize, nullptr));
        ASSERT_TRUE(buffer.Bind(GL_ARRAY_BUFFER_ARB));
        interposer->ResetCounts();
    }
    void TearDown() override {
        buffer.Free();
        ObjectsTest::TearDown();
    }

    GLBuffer buffer;
};

// Guards the range and state checks of partial writes and reads: anything outside the
// storage, without data, or while mapped is refused before GL sees it.
TEST_F(GLBufferTest, SubDataAndGetSubDataCheckTheirRange) {
    struct Case {
        const char* name;
        long long offset, size;
        bool withData;
        bool mapped;
        bool expected;
    };
    const Case cases[] = {
        {"whole buffer", 0, kSize, true, false, true},
        {"last byte", kSize - 1, 1, true, false, true},
        {"one byte past the end", 1, kSize, true, false, false},
        {"negative offset", -1, 4, true, false, false},
        {"offset past the end", kSize, 1, true, false, false},
        {"zero size", 0, 0, true, false, false},
        {"negative size", 0, -4, true, false, false},
        {"sum overflows", LLONG_MAX, 2, true, false, false},
        {"null data", 0, 4, false, false, false},
        {"mapped", 0, 4, true, true, false},
    };
    std::vector<uint8_t> data(kSize, 0x5a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mapped) {
            ASSERT_NE(buffer.Map(false, true), nullptr);
        }
        interposer->ResetCounts();
        EXPECT_EQ(buffer.SubData(c.offset, c.size, c.withData ? data.data() : nullptr), c.expected);
        EXPECT_EQ(buffer.GetSubData(c.offset, c.size, c.withData ? data.data() : nullptr), c.expected);
        if (!c.expected) {
            EXPECT_EQ(interposer->TotalCalls(), 0u);
        }
        if (c.mapped) {
            EXPECT_TRUE(buffer.Unmap());
        }
    }
    EXPECT_EQ(DrainErrors(), 0);
}

// Guards the mapping state: no access asked maps nothing, a second Map is refused while
// the first mapping stays valid, and Unmap works exactly once.
TEST_F(GLBufferTest, MapAndUnmapFollowTheMappedState) {
    EXPECT_EQ(buffer.Map(false, false), nullptr);
    EXPECT_EQ(interposer->TotalCalls(), 0u);

    interposer->Record("glMapBufferARB");
    EXPECT_NE(buffer.Map(true, false), nullptr);
    EXPECT_EQ(buffer.Map(true, true), nullptr);
    const auto calls = interposer->Recorded("glMapBufferARB");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1].u, static_cast<uint64_t>(GL_READ_ONLY_ARB));
    EXPECT_TRUE(buffer.IsMapped());

    EXPECT_TRUE(buffer.Unmap());
    EXPECT_FALSE(buffer.Unmap());
    EXPECT_FALSE(buffer.IsMapped());
}

// Guards the data paths: bytes written with SubData come back through GetSubData and
// through a read mapping, and bytes written through a write mapping reach the buffer.
TEST_F(GLBufferTest, DataRoundTripsThroughSubDataAndMapping) {
    std::vector<uint8_t> written(kSize);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 3 + 1);
    ASSERT_TRUE(buffer.SubData(0, kSize, written.data()));

    std::vector<uint8_t> read(kSize, 0);
    ASSERT_TRUE(buffer.GetSubData(0, kSize, read.data()));
    EXPECT_EQ(read, written);

    const void* mapped = buffer.Map(true, false);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, written.data(), kSize), 0);
    ASSERT_TRUE(buffer.Unmap());

    uint8_t* writable = static_cast<uint8_t*>(buffer.Map(false, true));
    ASSERT_NE(writable, nullptr);
    std::memset(writable + 16, 0xee, 8);
    ASSERT_TRUE(buffer.Unmap());
    std::vector<uint8_t> part(8, 0);
    ASSERT_TRUE(buffer.GetSubData(16, 8, part.data()));
    EXPECT_EQ(part, std::vector<uint8_t>(8, 0xee));
}

// Guards the bound-buffer precondition: once another buffer took the target, the first
// one must not write into it, and its UnBind must not unbind the other.
TEST_F(GLBufferTest, RefusesAfterAnotherBufferTookTheTarget) {
    GLBuffer other;
    ASSERT_TRUE(other.Init(&holder, GL_STATIC_DRAW_ARB, 16, nullptr));
    ASSERT_TRUE(other.Bind(GL_ARRAY_BUFFER_ARB));
    interposer->ResetCounts();

    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(buffer.SubData(0, 4, data));
    EXPECT_EQ(buffer.Map(true, true), nullptr);
    EXPECT_TRUE(buffer.UnBind());
    EXPECT_EQ(interposer->TotalCalls(), 0u);
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER_ARB), &other);
    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(other.getBufferID()));
    other.Free();
}

// Guards Init's promise to leave GL_ARRAY_BUFFER as it found it, in the shadow and in GL.
TEST_F(GLBufferTest, InitRestoresTheArrayBufferBinding) {
    GLBuffer created;
    ASSERT_TRUE(created.Init(&holder, GL_DYNAMIC_DRAW_ARB, 128, nullptr));
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER_ARB), &buffer);
    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(buffer.getBufferID()));
    EXPECT_EQ(created.Size(), 128);
    EXPECT_EQ(created.UsageHint(), static_cast<unsigned int>(GL_DYNAMIC_DRAW_ARB));
    EXPECT_EQ(created.GetTarget(), 0u);
    EXPECT_FALSE(created.SubData(0, 4, "abcd")) << "not bound through Bind yet";
    created.Free();
}

// Guards Free against leaving the shadow naming a deleted buffer on any target (also
// one it was bound to behind Bind's back), which would make a later bind of a buffer
// that reuses the wrapper or the name look redundant.
TEST_F(GLBufferTest, FreeClearsEveryShadowEntry) {
    ASSERT_TRUE(holder.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, &buffer));
    const GLuint name = buffer.getBufferID();
    ASSERT_TRUE(buffer.Free());

    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER_ARB), nullptr);
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB), nullptr);
    EXPECT_FALSE(gl.IsBufferARB(name));
    EXPECT_FALSE(buffer.isValid());
    EXPECT_FALSE(buffer.Bind(GL_ARRAY_BUFFER_ARB));
}

// Guards the allocation check: an out-of-memory buffer fails whatever the log switch.
TEST_F(GLBufferTest, InitReportsFailedAllocation) {
    interposer->FailNext("glBufferDataARB");
    GLBuffer failing;
    EXPECT_FALSE(failing.Init(&holder, GL_STATIC_DRAW_ARB, 1 << 20, nullptr));
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER_ARB), &buffer) << "binding restored on failure too";
    failing.Free();
}

// Guards the component identity table and the absence of reference counting.
TEST_F(GLBufferTest, QueryInterfaceAnswersTheBufferIdentities) {
    for (const _GUID* iid : {&IID_IUnknown, &IID_GLBuffer, &IID_GLBuffer2}) {
        void* out = nullptr;
        EXPECT_EQ(buffer.QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IGLBuffer2*>(&buffer));
    }
    void* out = &buffer;
    EXPECT_EQ(buffer.QueryInterface(IID_GLTexture2, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(buffer.AddRef(), 1u);
    EXPECT_EQ(buffer.Release(), 1u);
}

} // namespace
