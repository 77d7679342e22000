// Which idle record a request gets, the identities of shader texts, and the sizes the
// records count. The matching tests work on records alone: the wrappers they point to
// are never followed by the search, so stand-in pointers show the choice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

GLContext ContextNo(uintptr_t n) {
    return GLContext{reinterpret_cast<_CGLContextObject*>(0x1000 * n)};
}

template <class Object> Object* ObjectNo(uintptr_t n) {
    return reinterpret_cast<Object*>(0x100 * n);
}

template <class Record>
Record MakeRecord(GLContext context, typename Record::InfoRec info, const char* name, int ref,
                  uintptr_t object) {
    Record record;
    record.info = info;
    record.BaseInit(context, name); // sizes the record while it points at nothing
    record.pObject = ObjectNo<typename std::remove_pointer<decltype(record.pObject)>::type>(object);
    record.nRef = ref;
    return record;
}

class PoolTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The stand-in objects must never reach a clearing.
        manager.vTextures.clear();
        manager.vBuffers.clear();
        manager.vShaders.clear();
        manager.vFBOs.clear();
        manager.vQueries.clear();
    }
    TestManager manager;
};

struct TextureRequest {
    const char* what;
    uintptr_t context;
    TextureData::InfoRec info;
    const char* name;
    uintptr_t expectedObject; // 0: nothing found
    bool expectedNeedInit;
};

// Guards against a best fit instead of the first idle match in pool order, against
// matching across contexts, sizes, formats or names, and against pbNeedInit claiming
// known contents for anything but a reused named texture.
TEST_F(PoolTest, TextureRequestsTakeTheFirstIdleMatch) {
    const TextureData::InfoRec small{8, 8, PF_BGRA8};
    const std::vector<TextureData> pool = {
        MakeRecord<TextureData>(ContextNo(1), small, "a", 1, 1), // handed out
        MakeRecord<TextureData>(ContextNo(1), small, "a", 0, 2),
        MakeRecord<TextureData>(ContextNo(1), small, "a", 0, 3),
        MakeRecord<TextureData>(ContextNo(1), small, "", 0, 4),
        MakeRecord<TextureData>(ContextNo(2), small, "b", 0, 5),
        MakeRecord<TextureData>(ContextNo(1), {16, 8, PF_BGRA8}, "a", 0, 6),
        MakeRecord<TextureData>(ContextNo(1), {8, 8, PF_BGRA8_ALT}, "a", 0, 7),
    };
    const TextureRequest requests[] = {
        {"oldest idle match", 1, small, "a", 2, false},
        {"empty name matches only the empty name", 1, small, "", 4, true},
        {"null name is the empty name", 1, small, nullptr, 4, true},
        {"other name", 1, small, "b", 0, true},
        {"other context", 2, small, "a", 0, true},
        {"its own context", 2, small, "b", 5, false},
        {"other width", 1, {16, 8, PF_BGRA8}, "a", 6, false},
        {"other height", 1, {8, 16, PF_BGRA8}, "a", 0, true},
        {"ALT format is a format of its own", 1, {8, 8, PF_BGRA8_ALT}, "a", 7, false},
        {"float format", 1, {8, 8, PF_BGRA32F}, "a", 0, true},
    };
    for (const TextureRequest& r : requests) {
        SCOPED_TRACE(r.what);
        manager.vTextures = pool;
        GLTexture* out = ObjectNo<GLTexture>(99);
        bool needInit = !r.expectedNeedInit;
        const bool found = manager.FindUnusedResource(manager.vTextures, out, ContextNo(r.context), r.info,
                                                      r.name, &needInit);
        EXPECT_EQ(r.expectedObject != 0, found);
        EXPECT_EQ(r.expectedNeedInit, needInit);
        EXPECT_EQ(ObjectNo<GLTexture>(r.expectedObject ? r.expectedObject : 99), out);
        for (size_t i = 0; i < pool.size(); ++i) {
            const bool handedOut =
                reinterpret_cast<uintptr_t>(manager.vTextures[i].pObject) == 0x100 * r.expectedObject;
            EXPECT_EQ(handedOut ? 1 : pool[i].nRef, manager.vTextures[i].nRef) << i;
        }
    }

    // Handed out in turn: the next request gets the next idle match, then none.
    manager.vTextures = pool;
    GLTexture* out = nullptr;
    ASSERT_TRUE(manager.FindUnusedResource(manager.vTextures, out, ContextNo(1), small, "a", nullptr));
    ASSERT_TRUE(manager.FindUnusedResource(manager.vTextures, out, ContextNo(1), small, "a", nullptr));
    EXPECT_EQ(ObjectNo<GLTexture>(3), out);
    EXPECT_FALSE(manager.FindUnusedResource(manager.vTextures, out, ContextNo(1), small, "a", nullptr));
}

// Guards against a hand-out that does not renew the record's last use (the age test would
// then drop an object in use for a minute right after its hand-back).
TEST_F(PoolTest, HandOutRenewsTheLastUse) {
    manager.vTextures = {MakeRecord<TextureData>(ContextNo(1), {8, 8, PF_BGRA8}, "a", 0, 1)};
    manager.vTextures[0].nLastUseTime = GetTickCount() - 100000;
    GLTexture* out = nullptr;
    ASSERT_TRUE(manager.FindUnusedResource(manager.vTextures, out, ContextNo(1),
                                           TextureData::InfoRec{8, 8, PF_BGRA8}, "a", nullptr));
    EXPECT_LT(GetTickCount() - manager.vTextures[0].nLastUseTime, 1000u);
}

// Mend: names longer than the 32 characters a record shows must never hand out an
// object that another name filled (its contents would be taken as current).
TEST_F(PoolTest, LongCacheNamesMatchOnlyThemselves) {
    const std::string prefix(32, 'n');
    const std::string first = prefix + "-first-frame";
    const std::string second = prefix + "-second-frame";
    const TextureData::InfoRec info{8, 8, PF_BGRA8};
    manager.vTextures = {MakeRecord<TextureData>(ContextNo(1), info, first.c_str(), 0, 1),
                         MakeRecord<TextureData>(ContextNo(1), info, prefix.c_str(), 0, 2)};
    EXPECT_EQ(prefix, manager.vTextures[0].szName); // what the record shows stays 32 characters

    struct {
        const std::string& name;
        uintptr_t expected;
    } requests[] = {{second, 0}, {prefix, 2}, {first, 1}};
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        for (TextureData& record : manager.vTextures)
            record.nRef = 0;
        GLTexture* out = nullptr;
        bool needInit = false;
        EXPECT_EQ(r.expected != 0, manager.FindUnusedResource(manager.vTextures, out, ContextNo(1), info,
                                                              r.name.c_str(), &needInit));
        EXPECT_EQ(ObjectNo<GLTexture>(r.expected), out);
        EXPECT_EQ(r.expected == 0, needInit);
    }
}

// Guards against names being compared for the kinds that have none, or ignored for the
// kinds that have them, and against shader identities matched in part.
TEST_F(PoolTest, EachKindComparesItsOwnFields) {
    manager.vFBOs = {MakeRecord<FBOData>(ContextNo(1), {64, 32, PF_BGRA8}, "creator's name", 0, 1)};
    GLFrameBufferObject* fbo = nullptr;
    EXPECT_TRUE(manager.FindUnusedResource(manager.vFBOs, fbo, ContextNo(1),
                                           FBOData::InfoRec{64, 32, PF_BGRA8}, "", nullptr));
    EXPECT_EQ(ObjectNo<GLFrameBufferObject>(1), fbo);

    manager.vShaders = {MakeRecord<ShaderData>(ContextNo(1), {100, 101, 0}, "", 0, 1),
                        MakeRecord<ShaderData>(ContextNo(1), {100, 101, 102}, "", 0, 2)};
    const struct {
        ShaderData::InfoRec ids;
        uintptr_t expected;
    } shaderRequests[] = {{{100, 101, 102}, 2}, {{100, 101, 0}, 1}, {{100, 102, 0}, 0}, {{101, 101, 0}, 0}};
    for (const auto& r : shaderRequests) {
        for (ShaderData& record : manager.vShaders)
            record.nRef = 0;
        GLShader* shader = nullptr;
        EXPECT_EQ(r.expected != 0,
                  manager.FindUnusedResource(manager.vShaders, shader, ContextNo(1), r.ids, "", nullptr));
        EXPECT_EQ(ObjectNo<GLShader>(r.expected), shader);
    }

    manager.vBuffers = {MakeRecord<BufferData>(ContextNo(1), {4096, GL_STREAM_DRAW}, "vb", 0, 1)};
    GLBuffer* buffer = nullptr;
    EXPECT_FALSE(manager.FindUnusedResource(manager.vBuffers, buffer, ContextNo(1),
                                            BufferData::InfoRec{4096, GL_STATIC_DRAW}, "vb", nullptr));
    EXPECT_FALSE(manager.FindUnusedResource(manager.vBuffers, buffer, ContextNo(1),
                                            BufferData::InfoRec{4096, GL_STREAM_DRAW}, "", nullptr));
    EXPECT_TRUE(manager.FindUnusedResource(manager.vBuffers, buffer, ContextNo(1),
                                           BufferData::InfoRec{4096, GL_STREAM_DRAW}, "vb", nullptr));

    manager.vQueries = {MakeRecord<QueryObjectData>(ContextNo(1), {}, "q", 0, 1)};
    GLQueryObject* query = nullptr;
    EXPECT_FALSE(manager.FindUnusedResource(manager.vQueries, query, ContextNo(1), QueryObjectData::InfoRec{},
                                            "", nullptr));
    bool needInit = true;
    EXPECT_TRUE(manager.FindUnusedResource(manager.vQueries, query, ContextNo(1), QueryObjectData::InfoRec{},
                                           "q", &needInit));
    EXPECT_FALSE(needInit);
}

// Guards against identities that depend on anything but the bytes, that are reused, or
// that are given to missing texts; and against texts kept once no handle holds them.
// Identities are process-wide: the first one here is whatever the counter stands at.
TEST_F(PoolTest, ShaderTextIdentities) {
    const auto plain = manager.GetCodeID("void main() {}", 0);
    const int first = plain.Id();
    EXPECT_GE(first, 100);
    const auto other = manager.GetCodeID("void main() { discard; }", 0);
    EXPECT_EQ(first + 1, other.Id());
    EXPECT_EQ(first, manager.GetCodeID("void main() {}", 0).Id());
    const std::string copy = "void main() {}";
    EXPECT_EQ(first, manager.GetCodeID(copy.c_str(), static_cast<int>(copy.size())).Id());
    // A length takes that many bytes, NUL or not.
    EXPECT_EQ(first, manager.GetCodeID("void main() {}tail", 14).Id());
    const char withNul[] = {'a', '\0', 'b'};
    const auto three = manager.GetCodeID(withNul, 3);
    const auto one = manager.GetCodeID(withNul, 1);
    EXPECT_EQ(first + 2, three.Id());
    EXPECT_EQ(first + 3, one.Id());
    EXPECT_EQ(0, manager.GetCodeID(nullptr, 0).Id());
    EXPECT_EQ(0, manager.GetCodeID(nullptr, 5).Id());
    EXPECT_EQ(0, manager.GetCodeID("", 0).Id());
    EXPECT_EQ(0, manager.GetCodeID("abc", -1).Id());
    EXPECT_EQ(4u, manager.mapCodeIds.Size());

    // A text nobody holds is forgotten; it comes back with a number never given before.
    EXPECT_EQ(first + 4, manager.GetCodeID("void main() { gl_FragColor = vec4(1.0); }", 0).Id());
    EXPECT_EQ(4u, manager.mapCodeIds.Size());
    EXPECT_EQ(first + 5, manager.GetCodeID("void main() { gl_FragColor = vec4(1.0); }", 0).Id());
    // Another manager continues the count.
    TestManager another;
    EXPECT_EQ(first + 6, another.GetCodeID("void main() {}", 0).Id());
}

// Guards against sizes other than the whole kilobytes the cache counts, and against cache
// tests off by one at the budget or its half.
TEST_F(PoolTest, SizesAndCacheLimits) {
    BufferData buffer;
    buffer.info = {1023, GL_STREAM_DRAW};
    EXPECT_EQ(0u, buffer.CalculateResourceSize());
    buffer.info = {2048, GL_STREAM_DRAW};
    EXPECT_EQ(2u, buffer.CalculateResourceSize());
    EXPECT_EQ(2u, buffer.nResourceSize);
    TextureData texture;
    EXPECT_EQ(0u, texture.CalculateResourceSize());

    const struct {
        int budget, count;
        bool full, cleared;
    } limits[] = {
        {131072, 131073, true, false}, {131072, 131072, false, false}, {131072, 65536, false, false},
        {131072, 65535, false, true},  {131073, 65535, false, true},   {131073, 65536, false, false},
        {0, 1, true, false},           {-1, 0, true, false},           {-1, -1, false, true}};
    for (const auto& l : limits) {
        manager.nMaxCacheSize = l.budget;
        manager.nCurrentCacheSize = l.count;
        EXPECT_EQ(l.full, manager.CacheIsFull()) << l.budget << " " << l.count;
        EXPECT_EQ(l.cleared, manager.IsCacheCleared()) << l.budget << " " << l.count;
    }
}

// Guards against the pixel-format tables drifting from the storage and framebuffer rules.
TEST(PixelFormatTables, BytesAndBitsPerFormat) {
    const int bytes[] = {4, 4, 0, 16, 16, 0, 0, 0, 16, 16};
    const int bits[] = {8, 8, 0, 32, 32, 0, 0, 0, 16, 16};
    for (unsigned int format = 0; format < 10; ++format) {
        EXPECT_EQ(bytes[format], ResourceManagerGL::PixelFormatToCPUBytesCount(format)) << format;
        EXPECT_EQ(bits[format], ResourceManagerGL::PixelFormatToGPUBitsCount(format)) << format;
    }
    EXPECT_EQ(0, ResourceManagerGL::PixelFormatToCPUBytesCount(10));
    EXPECT_EQ(0, ResourceManagerGL::PixelFormatToGPUBitsCount(0xFFFFFFFFu));
}

} // namespace
