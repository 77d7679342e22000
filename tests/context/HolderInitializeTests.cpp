// Initialize: the validity test, texture-unit counting, host contexts left alone,
// identity records, the version number and the locale-independent version parse.
#include <GantryPlatform/Displays.h>

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ContextTestSupport.h"

using namespace context_test;

namespace {

class InitializeTest : public HolderFixture {
protected:
    // Initialises a fresh holder on the host context under a fresh interposer that
    // `configure` prepared; the fixture's own interposer is retired first.
    bool InitializeWith(const std::function<void(GLInterposer&)>& configure, GLContextHolder& fresh,
                        bool external = false) {
        interposer.reset();
        GLInterposer local;
        configure(local);
        EXPECT_TRUE(fresh.Attach(GLContext{HostCGL()}));
        return fresh.Initialize(external);
    }
};

TEST_F(InitializeTest, NoAttachedContextIsRefused) {
    GLContextHolder bare;
    interposer->ResetCounts();
    EXPECT_FALSE(bare.Initialize(false));
    EXPECT_TRUE(bare.GetInitializeCalled());
    EXPECT_FALSE(bare.GetValid());
    EXPECT_EQ(interposer->TotalCalls(), 0u);
}

TEST_F(InitializeTest, OurContextIsMadeCurrent) {
    CGLSetCurrentContext(nullptr);
    InitHolder(false);
    EXPECT_EQ(CGLGetCurrentContext(), HostCGL());
    EXPECT_TRUE(holder.GetInitializeCalled());
    EXPECT_FALSE(holder.GetExternal());
    EXPECT_TRUE(holder.GetValid());
}

// The version must be at least 1.4 whatever the extensions; the number is the
// leading decimal of the text, vendor suffixes ignored.
TEST_F(InitializeTest, VersionDecidesValidity) {
    const std::pair<const char*, bool> cases[] = {
        {"1.3 Mesa 22.3.6", false}, {"1.4", true},         {"2.1 NVIDIA-10.4.2", true},
        {"1.3.1", false},           {"vendor 4.5", false}, {"", false},
    };
    for (const auto& [version, valid] : cases) {
        SCOPED_TRACE(version);
        GLContextHolder fresh;
        LogCapture log;
        EXPECT_EQ(InitializeWith([&](GLInterposer& g) { g.SetVersion(version); }, fresh), valid);
        EXPECT_EQ(fresh.GetValid(), valid);
        const auto errors = log.Texts(LOG_ERROR);
        EXPECT_EQ(errors,
                  valid ? std::vector<std::string>{} : std::vector<std::string>{"Context is not valid"});
    }
}

// Every requirement of the validity test is needed on its own.
TEST_F(InitializeTest, EachRequirementIsNeeded) {
    for (const char* missing :
         {"GL_EXT_framebuffer_object", "GL_ARB_vertex_buffer_object", "GL_ARB_multitexture",
          "GL_ARB_shader_objects", "GL_ARB_vertex_shader", "GL_EXT_secondary_color", "GL_EXT_blend_color",
          "GL_EXT_blend_equation_separate", "GL_EXT_blend_func_separate", "GL_ARB_vertex_program",
          "GL_ARB_fragment_program"}) {
        SCOPED_TRACE(missing);
        GLContextHolder fresh;
        LogCapture log;
        EXPECT_FALSE(InitializeWith([&](GLInterposer& g) { g.HideExtension(missing); }, fresh));
        EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{"Context is not valid"});
        EXPECT_LE(log.Texts(LOG_WARNING).size(), 1u); // Update names the first missing group
    }
}

// A second Initialize can make a holder valid but never takes validity away.
TEST_F(InitializeTest, ValidityIsNeverCleared) {
    InitHolder();
    interposer->SetVersion("1.3");
    EXPECT_TRUE(holder.Initialize(false));
    EXPECT_TRUE(holder.GetValid());
}

// Texture units: the combined count when GL gives one, else the smaller of the unit
// counts; never more than 16 and never below 0.
TEST_F(InitializeTest, TextureUnitCount) {
    struct Case {
        GLint combined, units, imageUnits;
        int expected;
    } const cases[] = {
        {32, 8, 16, 16}, {0, 8, 16, 8}, {0, 16, 4, 4}, {12, 2, 2, 12}, {-5, 8, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.combined << "/" << c.units << "/" << c.imageUnits);
        GLContextHolder fresh;
        InitializeWith(
            [&](GLInterposer& g) {
                g.SetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, {c.combined});
                g.SetInteger(GL_MAX_TEXTURE_UNITS, {c.units});
                g.SetInteger(GL_MAX_TEXTURE_IMAGE_UNITS, {c.imageUnits});
            },
            fresh);
        EXPECT_EQ(fresh.GetNumTextureStages(), c.expected);
        EXPECT_EQ(fresh.GetActiveTextureStage(), c.expected - 1);
    }
}

// Our context's table starts from what GL has bound; a host's context is not touched
// and starts with an empty table.
TEST_F(InitializeTest, HostContextUnitsAreLeftAlone) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.ActiveTextureARB(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.ActiveTextureARB(GL_TEXTURE2);
    interposer->ResetCounts();

    ASSERT_TRUE(holder.Initialize(true));
    EXPECT_TRUE(holder.GetExternal());
    EXPECT_EQ(interposer->Calls("glActiveTextureARB") + interposer->Calls("glBindTexture"), 0u);
    EXPECT_EQ(GLInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(holder.GetActiveTextureStage(), holder.GetNumTextureStages() - 1);
    for (int i = 0; i < GLContextHolder::kMaxTextureStages; ++i)
        EXPECT_EQ(holder.GetTextureStage(i).nTextureId, 0u) << i;

    GLContextHolder ours;
    ASSERT_TRUE(ours.Attach(GLContext{HostCGL()}));
    ASSERT_TRUE(ours.Initialize(false));
    EXPECT_EQ(ours.GetTextureStage(3).nTextureId, tex);
    EXPECT_EQ(ours.GetTextureStage(2).nTextureId, 0u);
    EXPECT_EQ(GLInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + ours.GetNumTextureStages() - 1);
    EXPECT_EQ(ours.GetActiveTextureStage(), ours.GetNumTextureStages() - 1);
}

// Initialize empties every shadow, so binds after it reach GL again.
TEST_F(InitializeTest, ShadowsAreEmptiedAgain) {
    InitHolder();
    GLuint name = 0;
    gl.GenBuffersARB(1, &name);
    NamedBuffer buffer(name);
    ASSERT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, &buffer));
    ASSERT_TRUE(holder.BlendColor(1, 1, 1, 1));
    InitHolder();
    EXPECT_EQ(holder.GetCurrentBuffer(GL_ARRAY_BUFFER), nullptr);
    EXPECT_FALSE(holder.GetCachedParam(1).bFloatValid);
    interposer->ResetCounts();
    ASSERT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, &buffer));
    EXPECT_EQ(interposer->Calls("glBindBufferARB"), 1u);

    // The shadow does not know what GL has bound after Initialize: a bind of null must
    // reach GL too, or the buffer would stay bound while the shadow says none.
    InitHolder();
    ASSERT_TRUE(holder.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLBuffer*>(nullptr)));
    EXPECT_EQ(GLInteger(GL_ARRAY_BUFFER_BINDING), 0);
}

// With logging on the first record is the version line, then the GL identity.
TEST_F(InitializeTest, IdentityRecordsWhileLogging) {
    LogCapture log;
    InitHolder(false);
    const auto infos = log.Texts(LOG_INFO);
    ASSERT_GE(infos.size(), 6u);
    EXPECT_EQ(infos[0], "Gantry version " + std::to_string(GLContextHolder::GetVersionNumber()) +
                            ", context our context");
    EXPECT_EQ(infos[3],
              std::string("Current VERSION = ") + reinterpret_cast<const char*>(gl.GetString(GL_VERSION)));
    EXPECT_EQ(infos.back(), "Current nMaxTextureStageCount = 16");

    LogCapture external;
    GLContextHolder externalHolder;
    ASSERT_TRUE(externalHolder.Attach(GLContext{HostCGL()}));
    externalHolder.Initialize(true);
    EXPECT_EQ(external.Texts(LOG_INFO).at(0), "Gantry version " +
                                                  std::to_string(GLContextHolder::GetVersionNumber()) +
                                                  ", context external context");
}

TEST_F(InitializeTest, NothingIsLoggedWhileLoggingIsOff) {
    std::ostringstream stream;
    g_GlobalLogger.Subscribe(&stream, LOG_INFO);
    const std::string start = stream.str();
    interposer->SetVersion("1.3"); // an invalid context would log an error
    EXPECT_FALSE(holder.Initialize(false));
    EXPECT_EQ(stream.str(), start);
    g_GlobalLogger.UnSubscribe(&stream);
}

// The version number: yymmdd from the compiler's date text.
TEST(VersionNumber, FromBuildDateText) {
    const std::pair<const char*, int> cases[] = {
        {"Feb 19 2016", 160219},
        {"Jan  5 2024", 240105},
        {"Dec 31 1999", 991231},
        {"Foo 10 2020", 200010},
        {"Feb 19 16", 0},
        {"Feb 19 201", 0},
        {"", 0},
        {nullptr, 0},
        {"Feb 99999999999999999999 2016", 160299},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GLContextHolder::VersionFromBuildDate(text), expected) << (text ? text : "null");
    EXPECT_GT(GLContextHolder::GetVersionNumber(), 0);
}

// Builds a small locale whose decimal separator is the comma into a temporary folder,
// so the test does not depend on the locales installed on the machine.
std::string MakeCommaLocale(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path source = folder / "comma.def";
    {
        std::ofstream out(source);
        for (const char* category : {"CTYPE", "COLLATE", "MONETARY", "TIME", "MESSAGES", "PAPER", "NAME",
                                     "ADDRESS", "TELEPHONE", "MEASUREMENT", "IDENTIFICATION"})
            out << "LC_" << category << "\ncopy \"POSIX\"\nEND LC_" << category << "\n";
        out << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
    }
    const std::string command = "localedef -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                                (folder / "comma").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return "";
    setenv("LOCPATH", folder.c_str(), 1);
    return "comma";
}

// The GL version is read with the point as separator whatever the thread's or the
// process's locale, and neither is changed.
TEST(GLVersionParse, PointIsTheSeparatorInEveryLocale) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gantry-locale-" + std::to_string(::getpid()));
    const std::string name = MakeCommaLocale(folder);
    locale_t comma = name.empty() ? static_cast<locale_t>(0)
                                  : newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (comma == static_cast<locale_t>(0)) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "localedef cannot build a comma locale here";
    }
    ASSERT_STREQ(nl_langinfo_l(RADIXCHAR, comma), ",");
    const std::string global = std::setlocale(LC_ALL, nullptr);
    locale_t previous = uselocale(comma);
    ASSERT_EQ(std::strtod("2.1", nullptr), 2.0); // the trap a plain parse falls into

    EXPECT_EQ(GLContextHolder::ParseGLVersion("2.1 NVIDIA-10.4.2"), 2.1);
    EXPECT_EQ(GLContextHolder::ParseGLVersion("4.5 (Compatibility Profile) Mesa 22.3.6"), 4.5);
    EXPECT_EQ(GLContextHolder::ParseGLVersion("1.3"), 1.3);
    EXPECT_EQ(GLContextHolder::ParseGLVersion(nullptr), 0.0);
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), comma);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), global);

    uselocale(previous);
    freelocale(comma);
    std::filesystem::remove_all(folder);
}

// The total video memory is measured at every Initialize.
TEST_F(InitializeTest, MeasuresTotalVideoMemory) {
    const int64_t sizes[] = {268435456};
    GantryTestSetDisplays(sizes, 1);
    InitHolder();
    EXPECT_EQ(holder.GetTotalVideoMemory(), 262144);
    GantryTestSetDisplays(nullptr, 0);
    InitHolder();
    EXPECT_EQ(holder.GetTotalVideoMemory(), -1);
    GantryTestSetDisplays(nullptr, -1);
}

} // namespace
