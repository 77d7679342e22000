// Byte buffers: ownership, failed allocations and the signed byte order they sort in as map keys.
#include "Common/Utilities/ZoMemoryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// An empty list still passes a non-null pointer with length zero, so init returns false and the
// buffer stays empty; the result is ignored because the cases below want exactly that buffer.
ZoMemoryBuffer Bytes(std::initializer_list<unsigned char> values) {
    std::string data;
    for (unsigned char v : values)
        data.push_back(static_cast<char>(v));
    ZoMemoryBuffer buffer;
    buffer.init(data.data(), data.size());
    return buffer;
}

TEST(ZoMemoryBuffer, SortsBytesAsSignedValuesWithPrefixesFirst) {
    const struct {
        ZoMemoryBuffer lower;
        ZoMemoryBuffer higher;
        const char* why;
    } cases[] = {
        {Bytes({0x80}), Bytes({0x01}), "0x80 is negative as a signed byte"},
        {Bytes({}), Bytes({0x00}), "the empty buffer sorts first"},
        {Bytes({1, 2}), Bytes({1, 2, 0}), "a proper prefix sorts first"},
        {Bytes({1, 2, 9}), Bytes({1, 3}), "the first differing byte decides"},
        {Bytes({0xFF}), Bytes({0x00}), "0xFF is -1"},
    };
    // Each pair is compared in both directions, since an ordering that answered true both ways
    // would break std::map.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.lower < c.higher) << c.why;
        EXPECT_FALSE(c.higher < c.lower) << c.why;
    }
    EXPECT_FALSE(Bytes({1, 2}) < Bytes({1, 2}));

    // Four insertions leave three keys, because the second {0x01} finds the first and overwrites 1
    // with 4. Iteration then runs empty (3), 0x80 as -128 (2), 0x01 (4).
    std::map<ZoMemoryBuffer, int> keyed;
    keyed[Bytes({0x01})] = 1;
    keyed[Bytes({0x80})] = 2;
    keyed[Bytes({})] = 3;
    keyed[Bytes({0x01})] = 4;
    ASSERT_EQ(keyed.size(), 3u);
    auto it = keyed.begin();
    EXPECT_EQ((it++)->second, 3);
    EXPECT_EQ((it++)->second, 2);
    EXPECT_EQ((it++)->second, 4);
}

TEST(ZoMemoryBuffer, InitCopyAndAssignOwnTheirBytes) {
    ZoMemoryBuffer buffer = Bytes({1, 2, 3, 4});
    ZoMemoryBuffer copy(buffer);
    EXPECT_NE(copy.Data(), buffer.Data());
    EXPECT_TRUE(copy == buffer);
    buffer.Data()[0] = 9;
    EXPECT_EQ(copy.Data()[0], 1);

    ZoMemoryBuffer& self = copy;
    copy = self;
    EXPECT_TRUE(copy == Bytes({1, 2, 3, 4})) << "self-assignment keeps the bytes";

    // The source lies inside the block being replaced: from 1, 2, 3, 4 the pointer is at 2, so two
    // bytes give 2, 3. Releasing the old block before copying would read freed memory.
    EXPECT_TRUE(copy.init(copy.Data() + 1, 2)) << "a copy from its own block";
    EXPECT_TRUE(copy == Bytes({2, 3}));

    EXPECT_TRUE(buffer.init(16));
    EXPECT_EQ(buffer.Size(), 16u);
    EXPECT_NE(buffer.Data(), nullptr);
}

// Zero sizes, null data and sizes no allocation can satisfy all leave an empty buffer, also
// when it held bytes before.
TEST(ZoMemoryBuffer, EmptyOrFailedInitLeavesItEmpty) {
    // Lambdas without captures convert to plain function pointers, so one table can hold calls to
    // both the size-only and the data-and-size form of init.
    const struct {
        const char* why;
        bool (*run)(ZoMemoryBuffer&);
    } cases[] = {
        {"size 0", [](ZoMemoryBuffer& b) { return b.init(uint64_t(0)); }},
        {"null data", [](ZoMemoryBuffer& b) { return b.init(nullptr, 4); }},
        {"data with size 0", [](ZoMemoryBuffer& b) { return b.init("x", 0); }},
        {"size beyond memory", [](ZoMemoryBuffer& b) { return b.init(~uint64_t(0)); }},
        {"size beyond an object", [](ZoMemoryBuffer& b) { return b.init((uint64_t(1) << 63) + 1); }},
    };
    for (const auto& c : cases) {
        // Every case starts from a buffer holding two bytes, so a failed init that merely kept the
        // old content would show.
        ZoMemoryBuffer buffer = Bytes({7, 7});
        EXPECT_FALSE(c.run(buffer)) << c.why;
        EXPECT_EQ(buffer.Size(), 0u) << c.why;
        EXPECT_EQ(buffer.Data(), nullptr) << c.why;
    }
}

} // namespace
