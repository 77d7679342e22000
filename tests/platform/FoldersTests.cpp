// The home directory and the standard folders, all inside temporary folders.

#include <GantryPlatform/Folders.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool IsFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Find(int16_t domain, uint32_t type, bool create, OSErr expected) {
    char path[1024] = {};
    EXPECT_EQ(GantryFindFolder(domain, type, create, path, sizeof path), expected);
    return path;
}

class FolderLookup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.Valid()); }
    void TearDown() override {
        GantryTestSetHomeDirectory(nullptr);
        unsetenv("GANTRY_LOCAL_DOMAIN_ROOT");
    }
    TempFolder temp{"platform"};
};

} // namespace

// Guards against following $HOME (which any environment may point elsewhere)
// instead of the password database, and against the override not winning.
TEST_F(FolderLookup, HomeComesFromThePasswordDatabaseUnlessOverridden) {
    setenv("HOME", "/nonexistent-home", 1);
    char home[1024] = {};
    ASSERT_EQ(GantryGetHomeDirectory(home, sizeof home), 0);
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string expected = entry->pw_dir;
    while (expected.size() > 1 && expected.back() == '/')
        expected.pop_back();
    EXPECT_EQ(home, expected);

    GantryTestSetHomeDirectory((temp.Path() + "/").c_str());
    ASSERT_EQ(GantryGetHomeDirectory(home, sizeof home), 0);
    EXPECT_EQ(home, temp.Path()) << "without its trailing slash";

    char small[4] = "abc";
    EXPECT_EQ(GantryGetHomeDirectory(small, sizeof small), ERANGE);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(GantryGetHomeDirectory(nullptr, 10), EINVAL);
    EXPECT_EQ(GantryGetHomeDirectory(home, 0), EINVAL);
}

// Guards against wrong folder paths and folders not created (with their
// parents) when asked for.
TEST_F(FolderLookup, UserFoldersLiveInTheHome) {
    const std::string home = temp.Sub("user/home");
    GantryTestSetHomeDirectory(home.c_str());

    EXPECT_EQ(Find(kUserDomain, kPreferencesFolderType, false, fnfErr), home + "/Library/Preferences");
    EXPECT_FALSE(IsFolder(home)) << "a lookup without create must create nothing";

    EXPECT_EQ(Find(kUserDomain, kPreferencesFolderType, true, noErr), home + "/Library/Preferences");
    EXPECT_TRUE(IsFolder(home + "/Library/Preferences"));
    EXPECT_EQ(Find(kUserDomain, kPreferencesFolderType, false, noErr), home + "/Library/Preferences");
    EXPECT_EQ(Find(kUserDomain, kLogsFolderType, true, noErr), home + "/Library/Logs");
    EXPECT_TRUE(IsFolder(home + "/Library/Logs"));
}

// Guards against the machine's folder ignoring GANTRY_LOCAL_DOMAIN_ROOT, or
// taking a relative value that would depend on the working directory.
TEST_F(FolderLookup, MachineFoldersFollowTheLocalDomainRoot) {
    unsetenv("GANTRY_LOCAL_DOMAIN_ROOT");
    char path[256] = {};
    GantryFindFolder(kLocalDomain, kPreferencesFolderType, false, path, sizeof path);
    EXPECT_STREQ(path, "/Library/Preferences");

    setenv("GANTRY_LOCAL_DOMAIN_ROOT", "relative/root", 1);
    GantryFindFolder(kLocalDomain, kPreferencesFolderType, false, path, sizeof path);
    EXPECT_STREQ(path, "/Library/Preferences");

    setenv("GANTRY_LOCAL_DOMAIN_ROOT", (temp.Path() + "//").c_str(), 1);
    EXPECT_EQ(Find(kLocalDomain, kPreferencesFolderType, true, noErr), temp.Path() + "/Library/Preferences");
    EXPECT_TRUE(IsFolder(temp.Sub("Library/Preferences")));
}

// Guards against cut paths, writes through null buffers and unknown
// selectors taken for a default.
TEST_F(FolderLookup, BadRequestsAreRefusedWithoutSideEffects) {
    const std::string home = temp.Sub("h");
    GantryTestSetHomeDirectory(home.c_str());
    const size_t needed = home.size() + std::string("/Library/Preferences").size() + 1;
    std::string buffer(needed - 1, '#');
    EXPECT_EQ(GantryFindFolder(kUserDomain, kPreferencesFolderType, true, &buffer[0], needed - 1), bdNamErr);
    EXPECT_EQ(buffer, std::string(needed - 1, '#')) << "nothing may be written";
    EXPECT_FALSE(IsFolder(home)) << "nothing may be created";
    buffer.assign(needed, '#');
    EXPECT_EQ(GantryFindFolder(kUserDomain, kPreferencesFolderType, false, &buffer[0], needed), fnfErr);

    char path[64] = {};
    EXPECT_EQ(GantryFindFolder(kUserDomain, 0x41424344, false, path, sizeof path), paramErr);
    EXPECT_EQ(GantryFindFolder(-1, kPreferencesFolderType, false, path, sizeof path), paramErr);
    EXPECT_EQ(GantryFindFolder(kUserDomain, kPreferencesFolderType, false, nullptr, 64), paramErr);
    EXPECT_EQ(GantryFindFolder(kUserDomain, kPreferencesFolderType, false, path, 0), paramErr);
}

// Guards against a folder path stopping at the first missing part, or a file
// in the way taken for a folder.
TEST_F(FolderLookup, CreateFolderPathMakesEveryMissingPart) {
    EXPECT_EQ(GantryCreateFolderPath(temp.Sub("a//b/c/").c_str(), 0755), 0);
    EXPECT_TRUE(IsFolder(temp.Sub("a/b/c")));
    EXPECT_EQ(GantryCreateFolderPath(temp.Sub("a/b/c").c_str(), 0755), 0) << "existing is fine";

    temp.Write("file", "x");
    EXPECT_EQ(GantryCreateFolderPath(temp.Sub("file/below").c_str(), 0755), ENOTDIR);
    EXPECT_EQ(GantryCreateFolderPath(temp.Sub("file").c_str(), 0755), ENOTDIR);
    EXPECT_EQ(GantryCreateFolderPath(nullptr, 0755), EINVAL);
    EXPECT_EQ(GantryCreateFolderPath("", 0755), EINVAL);
}
