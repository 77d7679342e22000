// Display services: the display list, display masks and the video memory
// property, from the test setter, from a prepared device tree and from the
// machine's own devices.

#include <GantryPlatform/Displays.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The "IOFBMemorySize" of a display: bytes, or -1 when it has none.
int64_t MemoryProperty(CGDirectDisplayID display) {
    CFTypeRef value = IORegistryEntryCreateCFProperty(CGDisplayIOServicePort(display),
                                                      CFSTR("IOFBMemorySize"), kCFAllocatorDefault, 0);
    if (!value) return -1;
    int64_t bytes = -2;
    EXPECT_EQ(CFGetTypeID(value), CFNumberGetTypeID());
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &bytes));
    CFRelease(value);
    return bytes;
}

std::vector<CGDirectDisplayID> ActiveDisplays() {
    uint32_t count = 0;
    EXPECT_EQ(CGGetActiveDisplayList(0, nullptr, &count), kCGErrorSuccess);
    std::vector<CGDirectDisplayID> displays(count);
    if (count > 0) {
        EXPECT_EQ(CGGetActiveDisplayList(count, displays.data(), &count), kCGErrorSuccess);
        displays.resize(count);
    }
    return displays;
}

std::vector<int64_t> MemoryOfAllDisplays() {
    std::vector<int64_t> bytes;
    for (CGDirectDisplayID display : ActiveDisplays())
        bytes.push_back(MemoryProperty(display));
    return bytes;
}

class DisplayServices : public ::testing::Test {
protected:
    void TearDown() override {
        GantryTestSetDisplays(nullptr, -1);
        GantryTestSetDisplayProbeRoot(nullptr);
    }
};

} // namespace

// Guards against losing a display's memory or mixing displays up.
TEST_F(DisplayServices, SetterPresentsDisplaysWithTheirMemory) {
    const int64_t sizes[] = {268435456, 536870912, -1};
    GantryTestSetDisplays(sizes, 3);
    EXPECT_EQ(MemoryOfAllDisplays(), (std::vector<int64_t>{268435456, 536870912, -1}));
    EXPECT_EQ(CGMainDisplayID(), 1u);
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(1), 1u);
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(3), 4u);

    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(4), 0u) << "unknown display";
    EXPECT_EQ(CGDisplayIOServicePort(4), 0u);
    EXPECT_EQ(IORegistryEntryCreateCFProperty(1, CFSTR("IOFBOtherProperty"), nullptr, 0), nullptr);
    EXPECT_EQ(IORegistryEntryCreateCFProperty(1, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(IORegistryEntryCreateCFProperty(0, CFSTR("IOFBMemorySize"), nullptr, 0), nullptr);
}

// Guards against writing past the caller's array or a null count.
TEST_F(DisplayServices, ListHonoursTheCallersLimits) {
    const int64_t sizes[] = {1, 2, 3};
    GantryTestSetDisplays(sizes, 3);
    CGDirectDisplayID displays[3] = {0, 0, 77};
    uint32_t count = 0;
    ASSERT_EQ(CGGetActiveDisplayList(2, displays, &count), kCGErrorSuccess);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(displays[0], 1u);
    EXPECT_EQ(displays[1], 2u);
    EXPECT_EQ(displays[2], 77u);
    EXPECT_EQ(CGGetActiveDisplayList(3, displays, nullptr), kCGErrorIllegalArgument);

    GantryTestSetDisplays(nullptr, 0);
    EXPECT_TRUE(ActiveDisplays().empty());
    EXPECT_EQ(CGMainDisplayID(), static_cast<CGDirectDisplayID>(kCGNullDirectDisplay));
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(CGMainDisplayID()), 0u);
}

// Guards against connector entries counted as devices, a device without the
// file reporting a number, and devices sorted as text (card10 before card2).
TEST_F(DisplayServices, ProbeReadsOneDisplayPerDrmDevice) {
    TempFolder root{"platform"};
    ASSERT_TRUE(root.Valid());
    root.Write("card0/device/mem_info_vram_total", "1073741824\n");
    root.Write("card0-DP-1/device/mem_info_vram_total", "999\n");
    root.Write("card2/device/mem_info_vram_total", "not a number\n");
    root.Write("card10/device/mem_info_vram_total", "8589934592\n");
    root.Write("card1/device/uevent", "");
    root.Write("renderD128/device/mem_info_vram_total", "5\n");
    GantryTestSetDisplayProbeRoot(root.Path().c_str());
    EXPECT_EQ(MemoryOfAllDisplays(), (std::vector<int64_t>{1073741824, -1, -1, 8589934592}));

    GantryTestSetDisplayProbeRoot(root.Sub("missing").c_str());
    EXPECT_TRUE(ActiveDisplays().empty()) << "no device means no display";
}

// Guards against the machine's own probe failing where no GPU driver reports
// memory: every display either has a positive size or none.
TEST_F(DisplayServices, RealProbeAnswersWithoutFailing) {
    const std::vector<int64_t> bytes = MemoryOfAllDisplays();
    for (int64_t size : bytes)
        EXPECT_TRUE(size == -1 || size > 0) << size;
    EXPECT_EQ(CGMainDisplayID(), bytes.empty() ? 0u : 1u);
}
