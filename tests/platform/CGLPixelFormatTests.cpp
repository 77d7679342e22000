// Pixel formats: the resource manager's attribute list, depth matching and
// the refusal of bad attribute lists.

#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Displays.h>

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Requests pixel formats through zero-terminated attribute lists and checks what the chosen format
// reports about itself. One helper reads a single attribute back, while the other asks EGL
// directly which depth sizes exist, giving the depth test a source independent of the chooser. A
// successful choice hands the test a format that it must release, and from then on the handle is
// refused. A failed or unmatched choice clears whichever outputs were supplied.
int Describe(CGLPixelFormatObj format, CGLPixelFormatAttribute attribute) {
    // Starts at -1 so that a call which reports success without writing is not mistaken for a size
    // of 0.
    int value = -1;
    EXPECT_EQ(CGLDescribePixelFormat(format, 0, attribute, &value), kCGLNoError);
    return value;
}

// Depth sizes that the display's desktop GL configs offer.
std::set<int> AvailableDepths() {
    EGLDisplay display = CGLGetEGLDisplay();
    EGLint count = 0;
    // The first call passes no array and only fetches the count, which sizes the vector for the
    // second call.
    eglGetConfigs(display, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglGetConfigs(display, configs.data(), count, &count);
    std::set<int> depths;
    for (EGLConfig config : configs) {
        EGLint renderable = 0;
        EGLint depth = 0;
        eglGetConfigAttrib(display, config, EGL_RENDERABLE_TYPE, &renderable);
        eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &depth);
        // Configs without desktop GL support are left out, since their depths could not be chosen.
        // The set merges the many configs that share a depth.
        if (renderable & EGL_OPENGL_BIT) depths.insert(depth);
    }
    return depths;
}

} // namespace

// Guards against the manager's own request failing: no config has 32 bits of
// depth with 8 of stencil, so depth must fall back to the closest.
TEST(CGLPixelFormat, ResourceManagerAttributesGiveAUsableFormat) {
    const CGLPixelFormatAttribute mask =
        static_cast<CGLPixelFormatAttribute>(CGDisplayIDToOpenGLDisplayMask(CGMainDisplayID()));
    // Flags stand alone, while the mask and the sizes are each followed by their value. Keep those
    // pairs together when editing: a value out of place would be read as an attribute. The final 0
    // ends the list.
    const CGLPixelFormatAttribute attributes[] = {kCGLPFADisplayMask,
                                                  mask,
                                                  kCGLPFANoRecovery,
                                                  kCGLPFAAccelerated,
                                                  kCGLPFADoubleBuffer,
                                                  kCGLPFAAlphaSize,
                                                  8,
                                                  kCGLPFAStencilSize,
                                                  8,
                                                  kCGLPFADepthSize,
                                                  32,
                                                  0};
    CGLPixelFormatObj format = nullptr;
    int count = 0;
    ASSERT_EQ(CGLChoosePixelFormat(attributes, &format, &count), kCGLNoError);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_GE(Describe(format, kCGLPFAAlphaSize), 8);
    EXPECT_GE(Describe(format, kCGLPFAStencilSize), 8);
    // Asking for 32 may give 24, as depth is matched to the closest size, whereas the alpha and
    // stencil sizes above are minimums.
    EXPECT_GE(Describe(format, kCGLPFADepthSize), 24);
    EXPECT_EQ(Describe(format, kCGLPFADoubleBuffer), 1);
    EXPECT_EQ(Describe(format, kCGLPFANoRecovery), 1);
    EXPECT_EQ(Describe(format, kCGLPFAAccelerated), 1);
    EXPECT_EQ(Describe(format, kCGLPFADisplayMask), mask);

    // Creating a context and making it current shows that the format works and does not just
    // describe itself well.
    CGLContextObj context = nullptr;
    ASSERT_EQ(CGLCreateContext(format, nullptr, &context), kCGLNoError);
    EXPECT_EQ(CGLSetCurrentContext(context), kCGLNoError);
    CGLSetCurrentContext(nullptr);
    EXPECT_EQ(CGLDestroyContext(context), kCGLNoError);
    EXPECT_EQ(CGLReleasePixelFormat(format), kCGLNoError);
}

// Guards against depth taken as a minimum (or ignored): the closest available
// size wins, a tie going to the larger.
TEST(CGLPixelFormat, DepthPicksTheClosestAvailableSize) {
    const std::set<int> depths = AvailableDepths();
    // The expected values below hold only when these three sizes can be chosen, so other drivers
    // skip the test and do not fail it.
    if (!depths.count(16) || !depths.count(24) || !depths.count(32))
        GTEST_SKIP() << "the driver lacks the depth sizes 16, 24 and 32";
    // 17 is 1 away from 16 and 7 from 24, so it goes down to 16. 20 is 4 away from both 16 and 24,
    // and the tie goes up to 24. 64 lies beyond every size listed and gets 32.
    const struct {
        int asked;
        int expected;
    } cases[] = {{0, 0}, {17, 16}, {20, 24}, {24, 24}, {31, 32}, {64, 32}};
    for (const auto& c : cases) {
        // When 0 is asked, the first zero is the value of the depth attribute and only the second
        // one ends the list.
        const CGLPixelFormatAttribute attributes[] = {kCGLPFADepthSize, c.asked, 0};
        CGLPixelFormatObj format = nullptr;
        int count = 0;
        ASSERT_EQ(CGLChoosePixelFormat(attributes, &format, &count), kCGLNoError);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(Describe(format, kCGLPFADepthSize), c.expected) << "asked " << c.asked;
        CGLReleasePixelFormat(format);
    }
}

// Guards against silently accepted nonsense and writes through null pointers.
TEST(CGLPixelFormat, BadAttributeListsGiveErrorCodes) {
    // A valid pair comes before the unknown attribute, so the list has to be checked beyond its
    // first entry.
    const CGLPixelFormatAttribute unknown[] = {kCGLPFAAlphaSize, 8, 9999, 0};
    const CGLPixelFormatAttribute negative[] = {kCGLPFADepthSize, -1, 0};
    // This list is valid and sets no conditions. The null-pointer rows use it so that only the
    // missing output can cause their error.
    const CGLPixelFormatAttribute empty[] = {0};
    const struct {
        const char* what;
        const CGLPixelFormatAttribute* list;
        bool nullFormat;
        bool nullCount;
        CGLError expected;
    } cases[] = {
        {"unknown attribute", unknown, false, false, kCGLBadAttribute},
        {"negative size", negative, false, false, kCGLBadValue},
        {"null list", nullptr, false, false, kCGLBadAttribute},
        {"null format out", empty, true, false, kCGLBadAddress},
        {"null count out", empty, false, true, kCGLBadAddress},
    };
    for (const auto& c : cases) {
        // Both outputs start with values that no failed call may leave behind, so the checks below
        // prove that they were cleared.
        CGLPixelFormatObj format = reinterpret_cast<CGLPixelFormatObj>(1);
        int count = 7;
        EXPECT_EQ(
            CGLChoosePixelFormat(c.list, c.nullFormat ? nullptr : &format, c.nullCount ? nullptr : &count),
            c.expected)
            << c.what;
        // With one output null, the other must still be cleared, so each is checked on its own.
        if (!c.nullFormat) {
            EXPECT_EQ(format, nullptr) << c.what;
        }
        if (!c.nullCount) {
            EXPECT_EQ(count, 0) << c.what;
        }
    }

    // An impossible minimum is no error: no format, no match.
    const CGLPixelFormatAttribute impossible[] = {kCGLPFAStencilSize, 200, 0};
    // A well-formed request that nothing satisfies returns kCGLNoError, so callers must look at
    // the format or the count and not only at the error code.
    CGLPixelFormatObj format = nullptr;
    int count = 5;
    EXPECT_EQ(CGLChoosePixelFormat(impossible, &format, &count), kCGLNoError);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(CGLChoosePixelFormat(empty, &format, &count), kCGLNoError);
    int value = 0;
    // Each of these three calls has a single wrong argument, in turn the attribute, the index
    // (only 0 is accepted here) and the output, and each has its own error code.
    EXPECT_EQ(CGLDescribePixelFormat(format, 0, 9999, &value), kCGLBadProperty);
    EXPECT_EQ(CGLDescribePixelFormat(format, 1, kCGLPFADepthSize, &value), kCGLBadValue);
    EXPECT_EQ(CGLDescribePixelFormat(format, 0, kCGLPFADepthSize, nullptr), kCGLBadAddress);
    EXPECT_EQ(CGLReleasePixelFormat(format), kCGLNoError);
    // The variable still holds the old handle after the release, and the call must recognise it as
    // dead.
    EXPECT_EQ(CGLDescribePixelFormat(format, 0, kCGLPFADepthSize, &value), kCGLBadPixelFormat);
}

// Guards against a released handle naming a newer object that got the same
// memory: a stale handle must stay refused while later formats are live.
TEST(CGLPixelFormat, StaleHandlesNeverAliasNewerFormats) {
    const CGLPixelFormatAttribute attributes[] = {0};
    std::vector<CGLPixelFormatObj> stale;
    std::vector<CGLPixelFormatObj> live;
    // Each round releases one format and at once creates another, which is when an allocator is
    // most likely to hand out the same memory again. A handle that was a bare address could then
    // match a live format.
    for (int i = 0; i < 20; ++i) {
        CGLPixelFormatObj format = nullptr;
        int count = 0;
        ASSERT_EQ(CGLChoosePixelFormat(attributes, &format, &count), kCGLNoError);
        ASSERT_EQ(CGLReleasePixelFormat(format), kCGLNoError);
        stale.push_back(format);
        ASSERT_EQ(CGLChoosePixelFormat(attributes, &format, &count), kCGLNoError);
        live.push_back(format);
    }
    int value = 0;
    // All 20 later formats are still held at this point. Releasing them first would remove the
    // objects that a stale handle could be confused with.
    for (CGLPixelFormatObj format : stale)
        EXPECT_EQ(CGLDescribePixelFormat(format, 0, kCGLPFADepthSize, &value), kCGLBadPixelFormat);
    // These releases must succeed, which also shows that the refused calls above did not disturb
    // the live formats.
    for (CGLPixelFormatObj format : live)
        EXPECT_EQ(CGLReleasePixelFormat(format), kCGLNoError);
}
