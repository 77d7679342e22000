// The SDK's value types as effects see them: identity constants against their textual
// form, identity equality, and the ordering of GLContext keys.

#include <Gantry/Gantry.h>

#include <gtest/gtest.h>

#include "PointerWidth.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (Data4 bytes in textual order).
_GUID ParseIdentity(const char* text) {
    unsigned long d1 = 0;
    unsigned int d2 = 0, d3 = 0, b[8] = {};
    const int fields = std::sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0],
                                   &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    EXPECT_EQ(11, fields) << text;
    _GUID id;
    std::memset(&id, 0, sizeof(id));
    id.Data1 = d1;
    id.Data2 = static_cast<uint16_t>(d2);
    id.Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = static_cast<unsigned char>(b[i]);
    return id;
}

// Guards against a mistyped byte in an identity constant, which would make the library
// and a host that uses the published identity disagree.
TEST(SdkIdentities, ConstantsMatchTheirPublishedText) {
    const struct {
        const _GUID* constant;
        const char* text;
    } table[] = {
        {&IID_IUnknown, "00000000-0000-0000-C000-000000000046"},
        {&IID_GlobalLogger, "531C7C08-3AE8-4AC0-9F44-8B70220F0F8D"},
        {&IID_ContextManagerGL, "6DC81A62-7F53-408D-B44C-8CCFE0324660"},
        {&IID_ResourceManagerGL, "CA113F91-2E98-4266-BC38-6AB5C6E3CD43"},
        {&IID_ResourceManagerGL2, "F46086DF-06E6-4908-ACC5-A1949D1D81CE"},
        {&IID_ResourceManagerGL3, "29D483B4-7008-4AB7-8543-04E2061A652C"},
        {&IID_ResourceManagerGLExternalContext, "42257145-9A06-4C14-8A42-37777C7BE571"},
        {&IID_ResourceManagerGLCreateTextureEx, "FF1067FA-EC99-45E7-A9ED-F3ACA83A7894"},
        {&IID_GLTexture, "2F50E786-7AF8-4ACA-823C-170B18418914"},
        {&IID_GLTexture2, "8DEB3DEE-CFB7-439B-BEA0-A7815E565B32"},
        {&IID_GLBuffer, "20E92293-28F7-4F8B-A00B-0902F50AB168"},
        {&IID_GLBuffer2, "2E06DEEF-FE43-447D-9418-7E76417CB639"},
        {&IID_GLContext, "58E18DD8-0C44-4B34-AA9E-2D437ED9E341"},
        {&IID_GLShader, "A3D7C0BF-8E97-45FF-9BA3-6EDBD76840A5"},
        {&IID_GLQueryObject, "6B2930EF-A148-4F28-906A-2298D6B30B18"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const _GUID expected = ParseIdentity(row.text);
        // Field by field, including the upper half of Data1, which must be zero.
        EXPECT_EQ(expected.Data1, row.constant->Data1);
        EXPECT_EQ(expected.Data2, row.constant->Data2);
        EXPECT_EQ(expected.Data3, row.constant->Data3);
        EXPECT_EQ(0, std::memcmp(expected.Data4, row.constant->Data4, 8));
    }
    // All fifteen are distinct.
    for (const auto& a : table)
        for (const auto& b : table)
            EXPECT_EQ(a.constant == b.constant, *a.constant == *b.constant) << a.text << " " << b.text;
}

// Guards against an equality that skips a field or byte, or that reads the upper half
// of Data1 (which the library's contract leaves out of the comparison).
TEST(SdkIdentities, EqualityComparesLow32BitsOfData1AndEveryOtherByte) {
    const _GUID base = IID_GLTexture2;
    _GUID upper = base;
    // 32-bit build: Data1 has no upper half, and the identity stays as it is.
    upper.Data1 |= static_cast<unsigned long>(static_cast<uint64_t>(0xFFFFFFFFu) << 32);
    EXPECT_TRUE(base == upper);
    EXPECT_FALSE(base != upper);

    std::vector<_GUID> variants;
    _GUID v = base;
    v.Data1 ^= 0x80000000u;
    variants.push_back(v);
    v = base;
    v.Data1 ^= 0x1u;
    variants.push_back(v);
    v = base;
    v.Data2 ^= 0x8000u;
    variants.push_back(v);
    v = base;
    v.Data3 ^= 0x0001u;
    variants.push_back(v);
    for (int i = 0; i < 8; ++i) {
        v = base;
        v.Data4[i] ^= 0x01;
        variants.push_back(v);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
        EXPECT_FALSE(base == variants[i]) << "variant " << i;
        EXPECT_TRUE(base != variants[i]) << "variant " << i;
    }
}

// Guards against a signed or truncated comparison of context pointers: a context at an
// address with the top bit set must order after one at a low address, one that differs
// only in the upper half of the pointer after one in the lower half, and null first.
TEST(SdkRecords, GLContextEqualityAndUnsignedOrdering) {
    auto ctx = [](uintptr_t value) {
        GLContext c = {reinterpret_cast<_CGLContextObject*>(value)};
        return c;
    };
    const GLContext none = ctx(0);
    const GLContext low = ctx(0x1000);
    const GLContext high = ctx(uintptr_t(1) << (kPointerBits - 1) | 0x1000);
    const GLContext lowHalfEqual = ctx(uintptr_t(1) << (kPointerBits / 2) | 0x1000);

    EXPECT_TRUE(low == ctx(0x1000));
    EXPECT_FALSE(low != ctx(0x1000));
    EXPECT_FALSE(low == lowHalfEqual);
    EXPECT_TRUE(none < low);
    EXPECT_TRUE(low < lowHalfEqual);
    EXPECT_TRUE(lowHalfEqual < high);
    EXPECT_FALSE(high < low);
    EXPECT_FALSE(low < low);

    // As map keys: two values wrapping one context select one entry; null sorts first.
    std::map<GLContext, int> locks;
    locks[high] = 1;
    locks[low] = 2;
    locks[ctx(0x1000)] = 3;
    locks[none] = 4;
    ASSERT_EQ(3u, locks.size());
    EXPECT_EQ(3, locks[low]);
    EXPECT_TRUE(locks.begin()->first == none);
}

} // namespace
