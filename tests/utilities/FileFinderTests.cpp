// Directory listings and the command runner.
#include "Common/Utilities/Exec.h"
#include "Common/Utilities/FileFinder.h"
#include "Common/Utilities/FileLibrary.h"
#include "Common/Utilities/MemorySize.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Lists a small tree of files, folders and links with FileFinder and compares the paths and names
// it returns, then runs shell commands through exec and compares their output. The fixture builds
// the tree anew for each of its tests, and Z and Texts convert between std::string and ZoString by
// size, so zero bytes survive. The recursive walk is sorted before it is compared, while a single
// folder's listing must already arrive in name order.
ZoString Z(const std::string& s) {
    return ZoString(s.data(), s.size());
}

std::vector<std::string> Texts(const std::vector<ZoString>& list) {
    std::vector<std::string> out;
    for (const ZoString& s : list)
        out.emplace_back(s.ConstData(), s.Size());
    return out;
}

class FileFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        for (const char* file : {"dir/b.txt", "dir/a.txt", "dir/c.dat", "dir/.hidden", "dir/x1.txt",
                                 "dir/sub/s.txt", "dir/sub/deeper/d.txt", "dir/.hdir/h.txt"})
            folder.Write(file, "x");
        // The empty folder must appear when folders are listed and add nothing to the recursive
        // walk.
        ASSERT_EQ(::mkdir(folder.Sub("dir/empty").c_str(), 0755), 0);
        ASSERT_EQ(::symlink(folder.Sub("dir/a.txt").c_str(), folder.Sub("dir/link.txt").c_str()), 0);
        // This link leads back to its own ancestor, so a walk that followed links would go round
        // through sub/loop/sub/loop.
        ASSERT_EQ(::symlink(folder.Sub("dir").c_str(), folder.Sub("dir/sub/loop").c_str()), 0);
    }
    TempFolder folder{"utilities"};
    FileFinder finder;
};

TEST_F(FileFinderTest, SubDirectoryWalkListsRegularFilesAtAnyDepth) {
    const std::string dir = folder.Sub("dir");
    // The first argument does not filter the walk: "ignored" matches no file here, yet all eight
    // are expected.
    std::vector<std::string> found = Texts(finder.FindFilesInSubDir(ZoString("ignored"), Z(dir), false));
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {
        dir + "/.hdir/h.txt", dir + "/.hidden",          dir + "/a.txt",     dir + "/b.txt",
        dir + "/c.dat",       dir + "/sub/deeper/d.txt", dir + "/sub/s.txt", dir + "/x1.txt"};
    EXPECT_EQ(found, expected) << "links are neither listed nor followed";

    found = Texts(finder.FindFilesInSubDir(ZoString(), Z(dir + "/"), true));
    ASSERT_EQ(found.size(), expected.size());
    for (const std::string& path : found)
        EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << path;
    EXPECT_TRUE(finder.FindFilesInSubDir(ZoString(), Z(folder.Sub("missing")), false).empty());
    // Starting at a file, like starting at a missing folder, gives an empty list.
    EXPECT_TRUE(finder.FindFilesInSubDir(ZoString(), Z(folder.Sub("dir/a.txt")), false).empty());
}

// Guards against files deeper than PATH_MAX being skipped without a word (each folder was
// opened by its whole path). The tree is made and removed by descriptors for the same reason.
TEST_F(FileFinderTest, SubDirectoryWalkFindsFilesBeyondPathMax) {
    const std::string name(200, 'n');
    // With a PATH_MAX of 4096 this is 4096 / 200 + 2 = 22 levels, and 22 names with their slashes
    // take 22 * 201 = 4422 characters, past the limit before the temporary folder's own path is
    // added.
    const int levels = PATH_MAX / static_cast<int>(name.size()) + 2;
    int fd = ::open(folder.Sub("dir").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::mkdirat(fd, "deep", 0755), 0);
    // Round 0 enters "deep" and each later round enters the folder made by the round before. The
    // last round makes none, so fd ends at the innermost folder.
    for (int level = 0; level <= levels; ++level) {
        const int next = ::openat(fd, level == 0 ? "deep" : name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
        if (level < levels) {
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        }
    }
    const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    const std::vector<std::string> found =
        Texts(finder.FindFilesInSubDir(ZoString(), Z(folder.Sub("dir/deep")), false));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_GT(found[0].size(), static_cast<size_t>(PATH_MAX));
    // "/bottom.txt" is 11 characters long.
    EXPECT_EQ(found[0].substr(found[0].size() - 11), "/bottom.txt");
    // Removal has to reach past PATH_MAX as well, or the tree would stay behind.
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(folder.Sub("dir/deep"))));
    EXPECT_FALSE(folder.Exists("dir/deep"));
}

// Names with a leading dot appear only when the mask starts with a dot. link.txt is missing from
// the "*.txt" row although it matches and names a regular file, so links are left out here too. An
// empty mask matches nothing.
TEST_F(FileFinderTest, DirectoryListingMatchesShellWildcardsInNameOrder) {
    const std::string dir = folder.Sub("dir");
    const struct {
        const char* mask;
        bool folders;
        std::vector<std::string> names;
    } cases[] = {
        {"*", false, {"a.txt", "b.txt", "c.dat", "x1.txt"}},
        {"*.txt", false, {"a.txt", "b.txt", "x1.txt"}},
        {"?.txt", false, {"a.txt", "b.txt"}},
        {"[ab]*", false, {"a.txt", "b.txt"}},
        {"[!ab]*", false, {"c.dat", "x1.txt"}},
        {".*", false, {".hidden"}},
        {"*", true, {"empty", "sub"}},
        {".*", true, {".hdir"}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts(finder.FindFilesInDir(ZoString(c.mask), Z(dir), false, c.folders)), c.names)
            << c.mask << (c.folders ? " folders" : " files");
    }
    // The third argument asks for full paths instead of bare names, and the fourth selects folders
    // instead of files.
    EXPECT_EQ(Texts(finder.FindFilesInDir(ZoString("?.txt"), Z(dir + "/sub/../"), true, false)),
              (std::vector<std::string>{dir + "/a.txt", dir + "/b.txt"}))
        << "the directory is collapsed and joined with one slash";
    EXPECT_EQ(Texts(finder.FindFilesOrFolders(ZoString("*"), Z(dir), true, true)),
              (std::vector<std::string>{dir + "/empty", dir + "/sub"}));
    EXPECT_TRUE(finder.FindFilesInDir(ZoString("*"), Z(folder.Sub("missing")), false, false).empty());
}

TEST(Exec, CollectsTheStandardOutputWhateverTheExitStatus) {
    ZoString output("stale");
    // The doubled backslashes leave the escapes for the shell's printf to expand. Text sent to
    // standard error is not collected, and exit status 3 still counts as a successful run.
    EXPECT_TRUE(exec(ZoString("printf 'a\\nb'; printf '\\000z'; echo ignored >&2; exit 3"), output));
    EXPECT_EQ(std::string(output.ConstData(), MemorySize(output.Size())), std::string("a\nb\0z", 5));

    // This is more than a Linux pipe holds by default (65536 bytes), so the output has to be
    // drained while the command runs.
    EXPECT_TRUE(exec(ZoString("head -c 100000 /dev/zero | tr '\\000' y"), output));
    EXPECT_EQ(output.Size(), 100000u);

    EXPECT_TRUE(exec(ZoString("true"), output));
    EXPECT_TRUE(output.IsEmpty()) << "the output is emptied first";

    output = ZoString("stale");
    // The explicit length of 15 carries the zero byte and the text behind it into the command.
    EXPECT_FALSE(exec(ZoString("echo a\0; echo b", 15), output)) << "a zero byte would cut the command short";
    EXPECT_TRUE(output.IsEmpty());
}

} // namespace
