// Extension tests, the capability groups, Update and the GL error drains.
#include "ContextTestSupport.h"

using namespace context_test;

namespace {

// Whole-word matching: a name must neither be a prefix nor a suffix of a listed one.
TEST(ExtensionListContains, MatchesWholeWordsOnly) {
    const char* const list = "GL_EXT_blend_color GL_EXT_blend_minmax GL_ARB_multitexture";
    struct Case {
        const char* name;
        bool expected;
    } const cases[] = {
        {"GL_EXT_blend_minmax", true},   // in the middle
        {"GL_EXT_blend_color", true},    // first word
        {"GL_ARB_multitexture", true},   // last word, end of string
        {"GL_EXT_blend", false},         // prefix of two listed names
        {"EXT_blend_color", false},      // suffix of a listed name
        {"GL_EXT_blend_color ", false},  // a space is not part of a name
        {"gl_ext_blend_color", false},   // case counts
        {"GL_ARB_multitexture2", false}, // longer than the listed one
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ARBHelper::ExtensionListContains(list, c.name), c.expected) << (c.name ? c.name : "(null)");
    }
    EXPECT_FALSE(ARBHelper::ExtensionListContains(nullptr, "GL_EXT_blend_color"));
    // A later whole-word occurrence is found after an earlier partial one.
    EXPECT_TRUE(ARBHelper::ExtensionListContains("GL_X_ab GL_X_a", "GL_X_a"));
    EXPECT_TRUE(ARBHelper::ExtensionListContains("GL_Y_GL_X GL_X", "GL_X"));
}

using ARBHelperTest = InterposedHostFixture;

// The extension string is read anew at every test, so a change shows at once.
TEST_F(ARBHelperTest, ExtensionTestReadsTheCurrentString) {
    EXPECT_FALSE(ARBHelper::IsExtensionSupported("GL_GANTRY_test_extension"));
    interposer->AddExtension("GL_GANTRY_test_extension");
    EXPECT_TRUE(ARBHelper::IsExtensionSupported("GL_GANTRY_test_extension"));
    EXPECT_FALSE(ARBHelper::IsExtensionSupported("GL_GANTRY_test"));
    EXPECT_FALSE(ARBHelper::IsExtensionSupported(nullptr));
}

// Without a current context GL answers a null extension string: every test is false.
TEST_F(ARBHelperTest, NoCurrentContextSupportsNothing) {
    ASSERT_TRUE(ARBHelper::IsExtensionSupported("GL_ARB_multitexture"));
    CGLSetCurrentContext(nullptr);
    EXPECT_FALSE(ARBHelper::IsExtensionSupported("GL_ARB_multitexture"));
    ARBHelper caps;
    EXPECT_FALSE(caps.Update(nullptr));
    EXPECT_FALSE(caps.bARB_shader_objects);
}

// On the real context every flag agrees with the extension string it stands for.
TEST_F(ARBHelperTest, UpdateFillsEveryFlagFromTheExtensionString) {
    ARBHelper caps;
    ASSERT_TRUE(caps.Update(nullptr));
    struct Flag {
        bool value;
        const char* extension;
    } const flags[] = {
        {caps.bARB_shader_objects, "GL_ARB_shader_objects"},
        {caps.bEXT_framebuffer_object, "GL_EXT_framebuffer_object"},
        {caps.bARB_multitexture, "GL_ARB_multitexture"},
        {caps.bEXT_blend_color, "GL_EXT_blend_color"},
        {caps.bEXT_blend_minmax, "GL_EXT_blend_minmax"},
        {caps.bEXT_blend_func_separate, "GL_EXT_blend_func_separate"},
        {caps.bEXT_blend_equation_separate, "GL_EXT_blend_equation_separate"},
        {caps.bEXT_framebuffer_blit, "GL_EXT_framebuffer_blit"},
        {caps.bEXT_framebuffer_multisample, "GL_EXT_framebuffer_multisample"},
        {caps.bARB_occlusion_query, "GL_ARB_occlusion_query"},
        {caps.bEXT_timer_query, "GL_EXT_timer_query"},
        {caps.bARB_pixel_buffer_object, "GL_ARB_pixel_buffer_object"},
        {caps.bARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object"},
        {caps.bARB_vertex_program, "GL_ARB_vertex_program"},
        {caps.bATI_meminfo, "GL_ATI_meminfo"},
        {caps.bNVX_gpu_memory_info, "GL_NVX_gpu_memory_info"},
        {caps.bARB_draw_instanced, "GL_ARB_draw_instanced"},
        {caps.bEXT_geometry_shader4, "GL_EXT_geometry_shader4"},
        {caps.bARB_half_float_vertex, "GL_ARB_half_float_vertex"},
    };
    for (const Flag& f : flags) {
        EXPECT_EQ(f.value, ARBHelper::IsExtensionSupported(f.extension)) << f.extension;
    }
    EXPECT_FALSE(caps.bReservedFlag);
    for (bool reserved : caps.bReserved)
        EXPECT_FALSE(reserved);
    if (caps.bEXT_timer_query) {
        EXPECT_NE(caps.pfnGetQueryObjecti64vEXT, nullptr);
    }
    if (caps.bARB_draw_instanced) {
        EXPECT_NE(caps.pfnDrawArraysInstancedARB, nullptr);
        EXPECT_NE(caps.pfnDrawElementsInstancedARB, nullptr);
    }
}

// A required group missing: exactly one warning naming it, false, and the flags of
// the later steps keep what they held before.
TEST_F(ARBHelperTest, MissingRequiredGroupWarnsOnceAndLeavesLaterFlags) {
    struct Case {
        const char* hidden;
        const char* warning;
    } const cases[] = {
        {"GL_ARB_shader_objects", "ARB_shader_objects is not supported"},
        {"GL_EXT_framebuffer_object", "EXT_framebuffer_object is not supported"},
        {"GL_ARB_multitexture", "ARB_multitexture is not supported"},
        {"GL_EXT_blend_color", "Blending is not supported"},
        {"GL_EXT_blend_minmax", "Blending is not supported"},
        {"GL_EXT_blend_func_separate", "Blending is not supported"},
        {"GL_EXT_blend_equation_separate", "Blending is not supported"},
    };
    interposer.reset(); // one interposer per case, each hiding one name
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        GLInterposer hiding;
        hiding.HideExtension(c.hidden);
        LogCapture log;
        ARBHelper caps;
        // Sentinels in the optional part: none of them may be touched.
        caps.bEXT_framebuffer_blit = true;
        caps.bATI_meminfo = true;
        caps.bARB_half_float_vertex = false;
        caps.bReservedFlag = true;
        caps.pfnGetQueryObjecti64vEXT = nullptr;

        EXPECT_FALSE(caps.Update(&g_GlobalLogger));
        EXPECT_EQ(log.Texts(LOG_WARNING), std::vector<std::string>{c.warning});
        EXPECT_TRUE(caps.bEXT_framebuffer_blit);
        EXPECT_TRUE(caps.bATI_meminfo);
        EXPECT_FALSE(caps.bARB_half_float_vertex);
        EXPECT_TRUE(caps.bReservedFlag);
        EXPECT_EQ(caps.pfnGetQueryObjecti64vEXT, nullptr);
    }
}

// With a null logger the same failure is silent.
TEST_F(ARBHelperTest, MissingGroupWithoutLoggerWritesNothing) {
    interposer->HideExtension("GL_ARB_multitexture");
    LogCapture log;
    ARBHelper caps;
    EXPECT_FALSE(caps.Update(nullptr));
    EXPECT_TRUE(log.Texts(LOG_WARNING).empty());
}

// The timer-query flag needs both the extension and the 64-bit result entry point;
// without the entry point the extension is not even asked for, and nothing that is
// absent is ever stored as callable.
TEST_F(ARBHelperTest, TimerQueryNeedsExtensionAndEntryPoint) {
    {
        interposer->HideExtension("GL_EXT_timer_query");
        ARBHelper caps;
        EXPECT_TRUE(caps.Update(nullptr));
        EXPECT_FALSE(caps.bEXT_timer_query);
    }
    interposer.reset();
    {
        GLInterposer fresh; // the extension listed again, the entry point refused
        fresh.RefuseProcAddress("glGetQueryObjecti64vEXT");
        ARBHelper caps;
        ASSERT_TRUE(ARBHelper::IsExtensionSupported("GL_EXT_timer_query"));
        fresh.ResetCounts();
        EXPECT_FALSE(caps.Init_EXT_timer_query());
        EXPECT_EQ(fresh.Calls("glGetString"), 0u);
        EXPECT_EQ(caps.pfnGetQueryObjecti64vEXT, nullptr);
        EXPECT_TRUE(caps.Update(nullptr));
        EXPECT_FALSE(caps.bEXT_timer_query);
        EXPECT_EQ(caps.pfnGetQueryObjecti64vEXT, nullptr);
    }
}

// Instanced drawing needs both entry points and the extension.
TEST_F(ARBHelperTest, DrawInstancedNeedsBothEntryPoints) {
    interposer.reset();
    {
        ARBHelper caps; // the baseline: both entry points and the extension are there
        ASSERT_TRUE(caps.Update(nullptr));
        ASSERT_TRUE(caps.bARB_draw_instanced);
    }
    for (const char* refused : {"glDrawArraysInstancedARB", "glDrawElementsInstancedARB"}) {
        SCOPED_TRACE(refused);
        GLInterposer fresh;
        fresh.RefuseProcAddress(refused);
        ARBHelper caps;
        EXPECT_TRUE(caps.Update(nullptr));
        EXPECT_FALSE(caps.bARB_draw_instanced);
    }
}

// Every read of the error queue is counted; with logging off none is made and the
// errors stay queued.
struct DrainCase {
    int queued; // -1: an error that never clears
    bool clearResult;
    std::vector<std::string> clearRecords;
    bool checkResult;
    std::vector<std::string> checkRecords;
};

std::vector<std::string> Repeat(const std::string& text, int n) {
    return std::vector<std::string>(static_cast<size_t>(n), text);
}

TEST_F(ARBHelperTest, ErrorDrainsCountTheirReadsAndRecords) {
    const std::string clear = "ClearGLErrors glError = 505";
    const std::string check = "CheckGLErrors glError = 505";
    std::vector<std::string> endlessClear = Repeat(clear, 20);
    endlessClear.push_back("ClearGLErrors infinity error loop");
    std::vector<std::string> twelveCheck = Repeat(check, 12);
    twelveCheck.push_back("CheckGLErrors glError = 0");
    std::vector<std::string> nineteenCheck = Repeat(check, 19);
    nineteenCheck.push_back("CheckGLErrors glError = 0");
    const DrainCase cases[] = {
        {0, false, {}, true, {}},
        {1, true, {clear}, false, {check, "CheckGLErrors glError = 0"}},
        {12, true, Repeat(clear, 12), false, twelveCheck},
        {19, true, Repeat(clear, 19), false, nineteenCheck}, // one short of the loop limit
        {-1, true, endlessClear, false, Repeat(check, 20)},
    };
    for (const DrainCase& c : cases) {
        SCOPED_TRACE(c.queued);
        {
            LogCapture log;
            interposer->InjectError(GL_OUT_OF_MEMORY, c.queued);
            EXPECT_EQ(ARBHelper::ClearGLErrors(), c.clearResult);
            EXPECT_EQ(log.Texts(LOG_ERROR), c.clearRecords);
            interposer->ClearInjectedErrors();
        }
        {
            LogCapture log;
            interposer->InjectError(GL_OUT_OF_MEMORY, c.queued);
            EXPECT_EQ(ARBHelper::CheckGLErrors(), c.checkResult);
            EXPECT_EQ(log.Texts(LOG_ERROR), c.checkRecords);
            interposer->ClearInjectedErrors();
        }
        {
            // Logging off: no read at all, whatever is queued.
            interposer->InjectError(GL_OUT_OF_MEMORY, c.queued);
            interposer->ResetCounts();
            EXPECT_FALSE(ARBHelper::ClearGLErrors());
            EXPECT_TRUE(ARBHelper::CheckGLErrors());
            EXPECT_EQ(interposer->Calls("glGetError"), 0u);
            if (c.queued != 0) {
                EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
            }
            interposer->ClearInjectedErrors();
        }
    }
}

} // namespace
