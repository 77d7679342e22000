// File-system helpers on trees made in a temporary folder.
#include "Common/Utilities/FileLibrary.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace {

ZoString Z(const std::string& s) {
    return ZoString(s.data(), s.size());
}

std::string Text(const ZoString& s) {
    return std::string(s.ConstData(), s.Size());
}

class FileLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    std::string At(const std::string& relative) const { return folder.Sub(relative); }
    TempFolder folder{"utilities"};
};

TEST_F(FileLibraryTest, ExistenceByKindWithLinksFollowed) {
    folder.Write("file", "x");
    ASSERT_EQ(::mkdir(At("dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(At("file").c_str(), At("link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(At("dir").c_str(), At("link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink(At("nowhere").c_str(), At("broken").c_str()), 0);
    const struct {
        const char* name;
        bool isFile;
        bool isDirectory;
    } cases[] = {
        {"file", true, false},        {"dir", false, true},     {"link-to-file", true, false},
        {"link-to-dir", false, true}, {"broken", false, false}, {"missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileLibrary::IsFileExists(Z(At(c.name)), false), c.isFile) << c.name;
        EXPECT_EQ(FileLibrary::IsFileExists(Z(At(c.name)), true), c.isDirectory) << c.name;
        EXPECT_EQ(FileLibrary::IsDirectoryExists(Z(At(c.name))), c.isDirectory) << c.name;
    }
    EXPECT_FALSE(FileLibrary::IsFileExists(ZoString(), false));
    EXPECT_FALSE(FileLibrary::IsFileExists(ZoString(), true));
    EXPECT_FALSE(FileLibrary::IsFileExists(Z(At("file") + std::string("\0x", 2)), false))
        << "a zero byte must not cut the path to another name";
}

TEST_F(FileLibraryTest, ReadAndWriteKeepEveryByte) {
    const std::string bytes("a\0b\0\xFF", 5);
    EXPECT_TRUE(FileLibrary::writeFile(Z(bytes), Z(At("data")), false));
    EXPECT_EQ(Text(FileLibrary::readFile(Z(At("data")))), bytes) << "zero bytes in the middle are kept";
    EXPECT_TRUE(FileLibrary::writeFile(ZoString("tail"), Z(At("data")), true));
    EXPECT_EQ(Text(FileLibrary::readFile(Z(At("data")))), bytes + "tail");
    EXPECT_TRUE(FileLibrary::writeFile(ZoString("new"), Z(At("data")), false));
    EXPECT_EQ(folder.Read("data"), "new");

    const std::string large(300 * 1024 + 7, 'q');
    EXPECT_TRUE(FileLibrary::writeFile(Z(large), Z(At("large")), false));
    EXPECT_EQ(FileLibrary::readFile(Z(At("large"))).Size(), large.size());

    EXPECT_TRUE(FileLibrary::writeFile(ZoString(), Z(At("empty")), false));
    EXPECT_TRUE(FileLibrary::readFile(Z(At("empty"))).IsEmpty());
    EXPECT_TRUE(FileLibrary::readFile(Z(At("missing"))).IsEmpty());
    EXPECT_TRUE(FileLibrary::readFile(Z(folder.Path())).IsEmpty()) << "a directory cannot be read";
    EXPECT_TRUE(FileLibrary::readFile(ZoString()).IsEmpty());
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("x"), ZoString(), false));
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("x"), Z(At("no/such/folder/f")), false));
}

TEST_F(FileLibraryTest, CreateCopyAndRemoveFilesAndDirectories) {
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("p/q/r")), false));
    EXPECT_TRUE(FileLibrary::CreateDirectory(Z(At("p/q/r")), true));
    EXPECT_TRUE(FileLibrary::CreateDirectory(Z(At("p/q/r")), true)) << "existing is no failure with parents";
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("p/q/r")), false));
    folder.Write("plain", "x");
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("plain")), true));
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("plain/sub")), true));

    EXPECT_FALSE(FileLibrary::CopyFile(Z(At("missing")), Z(At("copy"))));
    EXPECT_FALSE(FileLibrary::CopyFile(Z(At("p")), Z(At("copy"))));
    folder.Write("copy", "old content that is longer");
    EXPECT_TRUE(FileLibrary::CopyFile(Z(At("plain")), Z(At("copy"))));
    EXPECT_EQ(folder.Read("copy"), "x");

    EXPECT_FALSE(FileLibrary::RemoveEmptyDirectory(Z(At("p"))));
    EXPECT_TRUE(FileLibrary::RemoveEmptyDirectory(Z(At("p/q/r"))));
    EXPECT_FALSE(folder.Exists("p/q/r"));
    EXPECT_TRUE(FileLibrary::RemoveEmptyDirectory(Z(At("never"))));

    ASSERT_EQ(::symlink(At("plain").c_str(), At("link").c_str()), 0);
    EXPECT_TRUE(FileLibrary::RemoveFile(Z(At("link"))));
    EXPECT_TRUE(folder.Exists("plain")) << "the link goes, not its target";
    EXPECT_TRUE(FileLibrary::RemoveFile(Z(At("plain"))));
    EXPECT_FALSE(folder.Exists("plain"));
    EXPECT_TRUE(FileLibrary::RemoveFile(Z(At("plain")))) << "a missing file is no failure";
    EXPECT_FALSE(FileLibrary::RemoveFile(ZoString()));
    EXPECT_FALSE(FileLibrary::RemoveFile(Z(At("p"))));
}

TEST_F(FileLibraryTest, CreateShortCutReplacesFilesAndLinks) {
    folder.Write("target", "t");
    ASSERT_EQ(::mkdir(At("target-dir").c_str(), 0755), 0);
    EXPECT_FALSE(FileLibrary::CreateShortCut(Z(At("missing")), Z(At("link"))));
    EXPECT_FALSE(folder.Exists("link"));
    EXPECT_FALSE(FileLibrary::CreateShortCut(ZoString(), Z(At("link"))));
    EXPECT_FALSE(FileLibrary::CreateShortCut(Z(At("target")), ZoString()));

    EXPECT_TRUE(FileLibrary::CreateShortCut(Z(At("target")), Z(At("link"))));
    EXPECT_TRUE(FileLibrary::CreateShortCut(Z(At("target-dir")), Z(At("link"))));
    char buffer[4096] = {};
    ASSERT_GT(::readlink(At("link").c_str(), buffer, sizeof(buffer) - 1), 0);
    EXPECT_EQ(std::string(buffer), At("target-dir"));

    folder.Write("occupied", "file in the way");
    EXPECT_TRUE(FileLibrary::CreateShortCut(Z(At("target")), Z(At("occupied"))));
    EXPECT_EQ(folder.Read("occupied"), "t");
    EXPECT_FALSE(FileLibrary::CreateShortCut(Z(At("target")), Z(At("target-dir"))))
        << "a directory is not replaced";
}

TEST_F(FileLibraryTest, RemoveFolderRemovesTreesAndLinksButNotWhatLinksName) {
    folder.Write("tree/a/b/file", "x");
    folder.Write("tree/top", "y");
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("tree"))));
    EXPECT_FALSE(folder.Exists("tree"));

    folder.Write("kept/file", "x");
    ASSERT_EQ(::symlink(At("kept").c_str(), At("link").c_str()), 0);
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("link/"))));
    EXPECT_FALSE(folder.Exists("link"));
    EXPECT_TRUE(folder.Exists("kept/file"));

    folder.Write("victim/inner", "x");
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("kept/../victim"))));
    EXPECT_FALSE(folder.Exists("victim"));

    folder.Write("plain", "x");
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("plain")))) << "no directory there: nothing to do";
    EXPECT_TRUE(folder.Exists("plain"));
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("missing"))));
}

// The working folder in any spelling is refused; the test runs inside a temporary folder so
// that a fault removes only that folder's content.
TEST_F(FileLibraryTest, RemoveFolderRefusesTheWorkingFolder) {
    folder.Write("work/sentinel", "x");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(::chdir(At("work").c_str()), 0);
    const char* refused[] = {"", ".", "./", "*", "/*", "sub/..", ".//"};
    for (const char* path : refused)
        EXPECT_FALSE(FileLibrary::RemoveFolder(ZoString(path))) << "'" << path << "'";
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(folder.Exists("work/sentinel"));
}

// The root in any spelling is refused. Run in a child process confined to a temporary folder
// with chroot, so a fault could only empty that folder.
TEST_F(FileLibraryTest, RemoveFolderRefusesTheRoot) {
    if (::getuid() != 0) GTEST_SKIP() << "confining the check with chroot needs root";
    folder.Write("jail/sentinel", "x");
    folder.Write("jail/tmp/keep", "x");
    ASSERT_EQ(::symlink("/", At("jail/tmp/rootlink").c_str()), 0);
    const std::string jail = At("jail");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chroot(jail.c_str()) != 0 || ::chdir("/") != 0) ::_exit(99);
        const char* refused[] = {"/",  "//", "/./", "/tmp/..", "/tmp/../", "/tmp/rootlink", "/tmp/rootlink/",
                                 "/*", "*",  "/."};
        int accepted = 0;
        for (const char* path : refused)
            accepted += FileLibrary::RemoveFolder(ZoString(path)) ? 1 : 0;
        ::_exit(accepted);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "chroot is not permitted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "paths that were not refused";
    EXPECT_TRUE(folder.Exists("jail/sentinel"));
    EXPECT_TRUE(folder.Exists("jail/tmp/keep"));
}

class CopyFolderTest : public FileLibraryTest {
protected:
    // A tree with nested folders, modes, old times and a relative symbolic link.
    void MakeSource() {
        folder.Write("src/top.txt", "top");
        folder.Write("src/a/b/deep.bin", std::string("d\0eep", 5));
        folder.Write("src/a/mid", "mid");
        ASSERT_EQ(::chmod(At("src/top.txt").c_str(), 0640), 0);
        ASSERT_EQ(::chmod(At("src/a/b").c_str(), 0750), 0);
        ASSERT_EQ(::symlink("a/mid", At("src/link").c_str()), 0);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, At("src/top.txt").c_str(), old, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, At("src/a/b").c_str(), old, 0), 0);
    }
    struct stat Stat(const std::string& relative, bool follow = true) const {
        struct stat st = {};
        (follow ? ::stat : ::lstat)(At(relative).c_str(), &st);
        return st;
    }
};

TEST_F(CopyFolderTest, CopiesNestedTreesWithAttributesAndLinks) {
    MakeSource();
    if (::getuid() == 0) {
        ASSERT_EQ(::lchown(At("src/a/mid").c_str(), 12345, 23456), 0);
    }
    const time_t before = std::time(nullptr);
    ASSERT_TRUE(FileLibrary::CopyFolder(Z(At("src")), Z(At("out/dst"))));

    EXPECT_EQ(folder.Read("out/dst/top.txt"), "top");
    EXPECT_EQ(folder.Read("out/dst/a/b/deep.bin"), std::string("d\0eep", 5));
    EXPECT_EQ(Stat("out/dst/top.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(Stat("out/dst/a/b").st_mode & 07777, 0750u);
    EXPECT_EQ(Stat("out/dst/top.txt").st_mtime, 1000000000);
    EXPECT_EQ(Stat("out/dst/a/b").st_mtime, 1000000000) << "directory times are set after filling it";
    if (::getuid() == 0) {
        EXPECT_EQ(Stat("out/dst/a/mid").st_uid, 12345u);
        EXPECT_EQ(Stat("out/dst/a/mid").st_gid, 23456u);
    }
    ASSERT_TRUE(S_ISLNK(Stat("out/dst/link", false).st_mode)) << "a link is copied as a link";
    char target[256] = {};
    ASSERT_GT(::readlink(At("out/dst/link").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "a/mid");
    EXPECT_GE(Stat("out/dst").st_mtime, before) << "the copy's top folder is touched";
}

TEST_F(CopyFolderTest, MergesIntoAnExistingFolder) {
    MakeSource();
    folder.Write("dst/extra", "kept");
    folder.Write("dst/top.txt", "replaced");
    folder.Write("dst/a/other", "kept too");
    ASSERT_EQ(::symlink(At("outside").c_str(), At("dst/a/mid").c_str()), 0);
    ASSERT_TRUE(FileLibrary::CopyFolder(Z(At("src")), Z(At("dst"))));
    EXPECT_EQ(folder.Read("dst/extra"), "kept");
    EXPECT_EQ(folder.Read("dst/a/other"), "kept too");
    EXPECT_EQ(folder.Read("dst/top.txt"), "top");
    EXPECT_EQ(folder.Read("dst/a/mid"), "mid");
    EXPECT_FALSE(folder.Exists("outside")) << "a link in the way is replaced, not written through";
}

TEST_F(CopyFolderTest, RefusesMissingSourcesAndCopiesIntoItself) {
    MakeSource();
    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("missing")), Z(At("dst"))));
    EXPECT_FALSE(folder.Exists("dst"));
    folder.Write("file", "x");
    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("file")), Z(At("dst"))));
    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("src")), Z(At("src/a/inside"))));
    EXPECT_FALSE(folder.Exists("src/a/inside"));
    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("src")), Z(At("src"))));
    EXPECT_EQ(folder.Read("src/top.txt"), "top") << "copying onto itself loses nothing";

    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("src")), Z(At("file")))) << "a file at the target stays";
    EXPECT_EQ(folder.Read("file"), "x");
}

// A link to a folder at the target is removed and replaced by the copy; the folder it named is
// left alone.
TEST_F(CopyFolderTest, ReplacesALinkAtTheTarget) {
    MakeSource();
    folder.Write("elsewhere/mine", "x");
    ASSERT_EQ(::symlink(At("elsewhere").c_str(), At("dst").c_str()), 0);
    ASSERT_TRUE(FileLibrary::CopyFolder(Z(At("src")), Z(At("dst"))));
    EXPECT_TRUE(S_ISDIR(Stat("dst", false).st_mode));
    EXPECT_EQ(folder.Read("dst/top.txt"), "top");
    EXPECT_FALSE(folder.Exists("elsewhere/top.txt"));
    EXPECT_TRUE(folder.Exists("elsewhere/mine"));
}

// Quotes, semicolons, spaces and shell syntax in names are ordinary characters to every
// operation: nothing is run, and each operation reaches exactly the named file.
TEST_F(FileLibraryTest, ShellCharactersInPathsAreOrdinary) {
    const char* names[] = {"with \"quotes\"",       "semi;colon", "two  spaces", "$(touch pwned)",
                           "back`touch pwned`tick", "it's",       "a&b|c>d"};
    for (const char* name : names) {
        const std::string base = At(name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(FileLibrary::CreateDirectory(Z(base + "/sub"), true));
        ASSERT_TRUE(FileLibrary::IsDirectoryExists(Z(base)));
        ASSERT_TRUE(FileLibrary::writeFile(ZoString("content"), Z(base + "/sub/" + name), false));
        EXPECT_TRUE(FileLibrary::IsFileExists(Z(base + "/sub/" + name), false));
        EXPECT_EQ(Text(FileLibrary::readFile(Z(base + "/sub/" + name))), "content");
        EXPECT_TRUE(FileLibrary::CopyFile(Z(base + "/sub/" + name), Z(base + "/copy")));
        EXPECT_TRUE(FileLibrary::CreateShortCut(Z(base + "/copy"), Z(base + "/link")));
        EXPECT_TRUE(FileLibrary::CopyFolder(Z(base), Z(base + " copied")));
        EXPECT_EQ(Text(FileLibrary::readFile(Z(base + " copied/sub/" + name))), "content");
        EXPECT_TRUE(FileLibrary::RemoveFile(Z(base + "/copy")));
        EXPECT_FALSE(FileLibrary::IsFileExists(Z(base + "/copy"), false));
        EXPECT_TRUE(FileLibrary::RemoveFolder(Z(base + " copied")));
        EXPECT_FALSE(FileLibrary::IsDirectoryExists(Z(base + " copied")));
        EXPECT_TRUE(FileLibrary::RemoveFolder(Z(base)));
        EXPECT_FALSE(FileLibrary::IsDirectoryExists(Z(base)));
    }
    EXPECT_FALSE(folder.Exists("pwned"));
    EXPECT_EQ(::access("pwned", F_OK), -1);
}

} // namespace
