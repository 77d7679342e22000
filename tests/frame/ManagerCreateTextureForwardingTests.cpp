// The two shorter CreateTexture forms forward to the full one through the interface, so
// an override of the full form changes all three; FreeTexture clears the record.

#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct FullCall {
    int nCalls = 0;
    IGLContext* context = nullptr;
    const char* name = nullptr;
    int width = 0, height = 0, stride = 0;
    PixelFormat format = PF_BGRA8;
    void* data = nullptr;
    bool flag1 = false, flag2 = false;
    bool* pbNeedInit = nullptr;
};

class RecordingManager : public ResourceManagerGL {
public:
    using ResourceManagerGL::CreateTexture;
    TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                PixelFormat format, void* data, int stride, bool callerFlag1,
                                bool callerFlag2, bool* pbNeedInit) override {
        last.nCalls++;
        last.context = context;
        last.name = name;
        last.width = width;
        last.height = height;
        last.format = format;
        last.data = data;
        last.stride = stride;
        last.flag1 = callerFlag1;
        last.flag2 = callerFlag2;
        last.pbNeedInit = pbNeedInit;
        TextureParams result = {};
        result.nWidth = width;
        result.bCallerFlag1 = callerFlag1;
        result.bCallerFlag2 = callerFlag2;
        return result;
    }
    FullCall last;
};

IGLContext* const kContext = reinterpret_cast<IGLContext*>(0x1000);

// Guards against the short form passing anything but false as the second flag, or
// bypassing the full form's slot.
TEST(ManagerCreateTextureForwarding, ShortFormPassesSecondFlagFalse) {
    RecordingManager manager;
    IResourceManagerGL* level1 = &manager;
    char pixels[16];
    bool needInit = false;
    TextureParams result =
        level1->CreateTexture(kContext, "tex", 3, 4, PF_BGRA32F, pixels, -48, true, &needInit);
    ASSERT_EQ(1, manager.last.nCalls);
    EXPECT_EQ(kContext, manager.last.context);
    EXPECT_STREQ("tex", manager.last.name);
    EXPECT_EQ(3, manager.last.width);
    EXPECT_EQ(4, manager.last.height);
    EXPECT_EQ(PF_BGRA32F, manager.last.format);
    EXPECT_EQ(static_cast<void*>(pixels), manager.last.data);
    EXPECT_EQ(-48, manager.last.stride);
    EXPECT_TRUE(manager.last.flag1);
    EXPECT_FALSE(manager.last.flag2);
    EXPECT_EQ(&needInit, manager.last.pbNeedInit);
    EXPECT_EQ(3, result.nWidth);
    EXPECT_FALSE(result.bCallerFlag2);
}

// Guards against the frame form reading the wrong fields (or the reserved ones).
TEST(ManagerCreateTextureForwarding, FrameFormPassesTheFrameFields) {
    RecordingManager manager;
    IResourceManagerGLCreateTextureEx* level5 = &manager;
    char pixels[16];
    FrameParams frame;
    std::memset(&frame, 0xA5, sizeof(frame)); // the reserved fields hold junk
    frame.pData = pixels;
    frame.nWidth = 7;
    frame.nHeight = 9;
    frame.nStride = 0;
    frame.eFormat = PF_MONO8;
    frame.bCallerFlag1 = false;
    frame.bCallerFlag2 = true;
    TextureParams result = level5->CreateTexture(kContext, nullptr, &frame, nullptr);
    ASSERT_EQ(1, manager.last.nCalls);
    EXPECT_EQ(nullptr, manager.last.name);
    EXPECT_EQ(7, manager.last.width);
    EXPECT_EQ(9, manager.last.height);
    EXPECT_EQ(0, manager.last.stride);
    EXPECT_EQ(PF_MONO8, manager.last.format);
    EXPECT_EQ(static_cast<void*>(pixels), manager.last.data);
    EXPECT_FALSE(manager.last.flag1);
    EXPECT_TRUE(manager.last.flag2);
    EXPECT_TRUE(result.bCallerFlag2);
}

// Guards against dereferencing a null frame: the result is the empty record.
TEST(ManagerCreateTextureForwarding, NullFrameGivesEmptyRecord) {
    RecordingManager manager;
    TextureParams result = manager.CreateTexture(kContext, "x", nullptr, nullptr);
    EXPECT_EQ(0, manager.last.nCalls);
    const TextureParams empty = {};
    EXPECT_EQ(0, std::memcmp(&empty, &result, sizeof(result)));
}

// Guards against FreeTexture leaving any field of the caller's record set.
TEST(ManagerCreateTextureForwarding, FreeTextureClearsTheRecord) {
    ResourceManagerGL manager;
    TextureParams texture;
    std::memset(&texture, 0x5A, sizeof(texture));
    manager.FreeTexture(texture);
    EXPECT_EQ(nullptr, texture.pTexture);
    EXPECT_EQ(PF_BGRA8, texture.eFormat);
    EXPECT_EQ(0, texture.nWidth | texture.nHeight | texture.nRegionWidth | texture.nRegionHeight |
                     texture.nRegionX | texture.nRegionY);
    EXPECT_FALSE(texture.bCallerFlag1);
    EXPECT_FALSE(texture.bCallerFlag2);
}

} // namespace
