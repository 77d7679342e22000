// Total video memory of the displays and free video memory from the GL extensions.
#include <GantryPlatform/Displays.h>

#include <vector>

#include "ContextTestSupport.h"

using namespace context_test;

namespace {

class DisplayMemory : public testing::Test {
protected:
    void TearDown() override { GantryTestSetDisplays(nullptr, -1); }
};

// The best-equipped display wins; displays without a usable size are skipped.
TEST_F(DisplayMemory, LargestDisplayInKilobytes) {
    struct Case {
        std::vector<int64_t> bytes; // below 0: a display without the property
        int kilobytes;
    } const cases[] = {
        {{268435456, 536870912}, 524288},
        {{536870912, 268435456}, 524288},
        {{-1, 1073741824}, 1048576},
        {{}, -1},
        {{-1}, -1},
        {{0, -1}, -1},
        // 4 GiB does not fit a 32-bit byte count; it is still reported in full.
        {{4294967296LL}, 4194304},
        {{int64_t(1) << 62}, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        GantryTestSetDisplays(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(GLContextHolder::getMacVideoMemory(), c.kilobytes);
    }
}

TEST_F(DisplayMemory, SaveTotalVideoMemoryStoresTheMeasure) {
    GLContextHolder holder;
    EXPECT_EQ(holder.GetTotalVideoMemory(), -1);
    const int64_t bytes[] = {268435456};
    GantryTestSetDisplays(bytes, 1);
    EXPECT_EQ(holder.SaveTotalVideoMemory(), 262144);
    EXPECT_EQ(holder.GetTotalVideoMemory(), 262144);
}

// GetMemoryInfo asks the NVIDIA extension first, then the ATI one, and without
// either leaves its argument untouched.
TEST_F(HolderFixture, FreeMemoryFromTheMemoryExtensions) {
    struct Case {
        std::vector<const char*> extensions;
        bool answered;
        int kilobytes;
    } const cases[] = {
        {{"GL_NVX_gpu_memory_info", "GL_ATI_meminfo"}, true, 1234},
        {{"GL_NVX_gpu_memory_info"}, true, 1234},
        {{"GL_ATI_meminfo"}, true, 777},
        {{}, false, -42},
    };
    interposer.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        GLInterposer local;
        for (const char* name : {"GL_NVX_gpu_memory_info", "GL_ATI_meminfo"})
            local.HideExtension(name); // whatever the driver has, only the listed ones count
        for (const char* name : c.extensions)
            local.AddExtension(name);
        local.SetInteger(0x9049, {1234});
        local.SetInteger(0x87FC, {777, 1, 2, 3});
        GLContextHolder fresh;
        ASSERT_TRUE(fresh.Attach(GLContext{HostCGL()}));
        fresh.Initialize(false);
        int kilobytes = -42;
        EXPECT_EQ(fresh.GetMemoryInfo(kilobytes), c.answered);
        EXPECT_EQ(kilobytes, c.kilobytes);
    }
}

} // namespace
