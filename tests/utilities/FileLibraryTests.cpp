// File-system helpers on trees made in a temporary folder.
#include "Common/Utilities/FileLibrary.h"

#include "AsNobody.h"
#include "TempFolder.h"
#include "ZoStringText.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Runs once after the next successful creation of a folder of that name, as an attacker
// watching the tree would.
std::string g_watchedFolder;
// While this is empty, the mkdir and mkdirat below only pass their calls on. A test sets the
// watched name and then this function; it is used up by the first match, so one setting gives at
// most one run.
std::function<void()> g_afterMakingFolder;

// The name is compared with the end of the path, so "sub" matches both a full path ending in
// "/sub" and the bare "sub" that mkdirat may be given. No slash is required before it, so a folder
// called "mysub" would match as well.
void AfterMakingFolder(const char* path) {
    const std::string made = path;
    if (!g_afterMakingFolder || made.size() < g_watchedFolder.size() ||
        made.compare(made.size() - g_watchedFolder.size(), g_watchedFolder.size(), g_watchedFolder) != 0)
        return;
    // The hook is taken out and the global cleared before the call, so a folder made by the hook
    // itself cannot start it again. The explicit nullptr is needed because a moved-from
    // std::function has an unspecified state.
    const auto hook = std::move(g_afterMakingFolder);
    g_afterMakingFolder = nullptr;
    hook();
}

} // namespace

// Every folder the library makes in this program comes here first (the executable's
// definitions come before the C library's), by path or relative to an open folder.
extern "C" int mkdir(const char* path, mode_t mode) noexcept {
    using Make = int (*)(const char*, mode_t);
    // RTLD_NEXT looks up the definition that follows this program's own; calling mkdir by name
    // here would recurse without end. The lookup is done once and kept.
    static const Make real = reinterpret_cast<Make>(::dlsym(RTLD_NEXT, "mkdir"));
    const int result = real(path, mode);
    // The hook runs before the library sees the result, so whatever it changes is in place when
    // the library takes its next step. After a failure nothing runs in between, and errno reaches
    // the caller as the real call left it.
    if (result == 0) AfterMakingFolder(path);
    return result;
}

// Covers code that makes folders relative to an open descriptor. Without it such folders would
// never reach the hook, and a test waiting for one would not see its step run.
extern "C" int mkdirat(int folder, const char* path, mode_t mode) noexcept {
    using Make = int (*)(int, const char*, mode_t);
    static const Make real = reinterpret_cast<Make>(::dlsym(RTLD_NEXT, "mkdirat"));
    const int result = real(folder, path, mode);
    if (result == 0) AfterMakingFolder(path);
    return result;
}

namespace {

// Passes the size along, so a path or content with a zero byte reaches the library whole.
ZoString Z(const std::string& s) {
    return ZoString(s.data(), s.size());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder, and names such as "link" or "plain" can be reused between tests.
class FileLibraryTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on paths under a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    std::string At(const std::string& relative) const { return folder.Sub(relative); }
    TempFolder folder{"utilities"};
};

TEST_F(FileLibraryTest, ExistenceByKindWithLinksFollowed) {
    folder.Write("file", "x");
    ASSERT_EQ(::mkdir(At("dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(At("file").c_str(), At("link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(At("dir").c_str(), At("link-to-dir").c_str()), 0);
    // The target is never created. Since links are followed, this one counts as neither a file nor
    // a directory.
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
        // The second argument picks the kind: false asks for a file, true for a directory. With
        // true the answer must agree with IsDirectoryExists in every row.
        EXPECT_EQ(FileLibrary::IsFileExists(Z(At(c.name)), false), c.isFile) << c.name;
        EXPECT_EQ(FileLibrary::IsFileExists(Z(At(c.name)), true), c.isDirectory) << c.name;
        EXPECT_EQ(FileLibrary::IsDirectoryExists(Z(At(c.name))), c.isDirectory) << c.name;
    }
    EXPECT_FALSE(FileLibrary::IsFileExists(ZoString(), false));
    EXPECT_FALSE(FileLibrary::IsFileExists(ZoString(), true));
    // The length of 2 keeps the zero byte and the "x" after it. Cut at the zero, the path would
    // name the existing "file" and the answer would wrongly be true.
    EXPECT_FALSE(FileLibrary::IsFileExists(Z(At("file") + std::string("\0x", 2)), false))
        << "a zero byte must not cut the path to another name";
}

TEST_F(FileLibraryTest, ReadAndWriteKeepEveryByte) {
    const std::string bytes("a\0b\0\xFF", 5);
    EXPECT_TRUE(FileLibrary::writeFile(Z(bytes), Z(At("data")), false));
    EXPECT_EQ(Text(FileLibrary::readFile(Z(At("data")))), bytes) << "zero bytes in the middle are kept";
    // The last argument selects appending; with false, as in the next write, the old content is
    // replaced as a whole.
    EXPECT_TRUE(FileLibrary::writeFile(ZoString("tail"), Z(At("data")), true));
    EXPECT_EQ(Text(FileLibrary::readFile(Z(At("data")))), bytes + "tail");
    EXPECT_TRUE(FileLibrary::writeFile(ZoString("new"), Z(At("data")), false));
    EXPECT_EQ(folder.Read("data"), "new");

    // 307207 bytes is no multiple of a usual block size, so a read done in blocks has to handle a
    // shorter last one.
    const std::string large(300 * 1024 + 7, 'q');
    EXPECT_TRUE(FileLibrary::writeFile(Z(large), Z(At("large")), false));
    EXPECT_EQ(FileLibrary::readFile(Z(At("large"))).Size(), large.size());

    EXPECT_TRUE(FileLibrary::writeFile(ZoString(), Z(At("empty")), false));
    // An empty answer from readFile stands for an empty file, a missing one, a directory or an
    // empty path alike, so a caller cannot tell these apart from the result.
    EXPECT_TRUE(FileLibrary::readFile(Z(At("empty"))).IsEmpty());
    EXPECT_TRUE(FileLibrary::readFile(Z(At("missing"))).IsEmpty());
    EXPECT_TRUE(FileLibrary::readFile(Z(folder.Path())).IsEmpty()) << "a directory cannot be read";
    EXPECT_TRUE(FileLibrary::readFile(ZoString()).IsEmpty());
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("x"), ZoString(), false));
    // Missing parent folders are not made for a write; the caller has to create them first.
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("x"), Z(At("no/such/folder/f")), false));
}

TEST_F(FileLibraryTest, CreateCopyAndRemoveFilesAndDirectories) {
    // Without the flag only the last folder may be missing, and here "p" and "p/q" are missing
    // too. The same flag decides whether an existing folder counts as success.
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("p/q/r")), false));
    EXPECT_TRUE(FileLibrary::CreateDirectory(Z(At("p/q/r")), true));
    EXPECT_TRUE(FileLibrary::CreateDirectory(Z(At("p/q/r")), true)) << "existing is no failure with parents";
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("p/q/r")), false));
    folder.Write("plain", "x");
    // A regular file in the way is a failure even with parents allowed, whether it stands at the
    // last name or in the middle of the path.
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("plain")), true));
    EXPECT_FALSE(FileLibrary::CreateDirectory(Z(At("plain/sub")), true));

    EXPECT_FALSE(FileLibrary::CopyFile(Z(At("missing")), Z(At("copy"))));
    EXPECT_FALSE(FileLibrary::CopyFile(Z(At("p")), Z(At("copy"))));
    // The old content is longer than the new, so bytes left over from it would show up in the
    // comparison.
    folder.Write("copy", "old content that is longer");
    EXPECT_TRUE(FileLibrary::CopyFile(Z(At("plain")), Z(At("copy"))));
    EXPECT_EQ(folder.Read("copy"), "x");

    // "p" still holds "q", so it is refused and kept. A folder that does not exist, as in "never"
    // below, counts as already removed.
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
    // RemoveFile does not take directories, not even as a request to remove an empty one.
    EXPECT_FALSE(FileLibrary::RemoveFile(Z(At("p"))));
}

TEST_F(FileLibraryTest, CreateShortCutReplacesFilesAndLinks) {
    folder.Write("target", "t");
    ASSERT_EQ(::mkdir(At("target-dir").c_str(), 0755), 0);
    // The target has to exist. The check after it shows that a refused call leaves no dangling
    // link behind.
    EXPECT_FALSE(FileLibrary::CreateShortCut(Z(At("missing")), Z(At("link"))));
    EXPECT_FALSE(folder.Exists("link"));
    EXPECT_FALSE(FileLibrary::CreateShortCut(ZoString(), Z(At("link"))));
    EXPECT_FALSE(FileLibrary::CreateShortCut(Z(At("target")), ZoString()));

    EXPECT_TRUE(FileLibrary::CreateShortCut(Z(At("target")), Z(At("link"))));
    // The link from the call before is still there, so this one has to point it at a new target
    // instead of failing because the name is taken.
    EXPECT_TRUE(FileLibrary::CreateShortCut(Z(At("target-dir")), Z(At("link"))));
    char buffer[4096] = {};
    // readlink writes no terminating zero. The zeroed buffer, with one byte held back, supplies
    // it.
    ASSERT_GT(::readlink(At("link").c_str(), buffer, sizeof(buffer) - 1), 0);
    EXPECT_EQ(std::string(buffer), At("target-dir"));

    folder.Write("occupied", "file in the way");
    EXPECT_TRUE(FileLibrary::CreateShortCut(Z(At("target")), Z(At("occupied"))));
    EXPECT_EQ(folder.Read("occupied"), "t");
    EXPECT_FALSE(FileLibrary::CreateShortCut(Z(At("target")), Z(At("target-dir"))))
        << "a directory is not replaced";
}

// Also guards against "dir/." and "link/." emptying the folder and then answering false, and
// against "link/." emptying the folder the link names: the path's last name is what goes, and
// a link is removed, never followed.
TEST_F(FileLibraryTest, RemoveFolderRemovesTreesAndLinksButNotWhatLinksName) {
    folder.Write("tree/a/b/file", "x");
    folder.Write("tree/top", "y");
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("tree"))));
    EXPECT_FALSE(folder.Exists("tree"));
    folder.Write("dir/a/file", "x");
    // "dir/." names the folder itself, and rmdir refuses a path ending in "." on POSIX systems, so
    // the path has to be reduced to "dir" before the last removal.
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("dir/."))));
    EXPECT_FALSE(folder.Exists("dir"));

    folder.Write("kept/file", "x");
    for (const char* spelling : {"link/", "link/."}) {
        // The link is made again in each round because the round before removed it.
        ASSERT_EQ(::symlink(At("kept").c_str(), At("link").c_str()), 0);
        EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At(spelling)))) << spelling;
        EXPECT_FALSE(folder.Exists("link")) << spelling;
        EXPECT_TRUE(folder.Exists("kept/file")) << spelling;
    }

    folder.Write("victim/inner", "x");
    // The ".." has to be worked out first, so that "victim" is the name removed.
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("kept/../victim"))));
    EXPECT_FALSE(folder.Exists("victim"));

    folder.Write("plain", "x");
    // True here means that no directory stands at the path, not that something was removed: the
    // plain file stays.
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("plain")))) << "no directory there: nothing to do";
    EXPECT_TRUE(folder.Exists("plain"));
    EXPECT_TRUE(FileLibrary::RemoveFolder(Z(At("missing"))));
}

// The working folder and its ancestors in any spelling are refused. Guards against the working
// folder removed when spelled absolutely, as "../name" or "sub/../../name", and against its
// ancestors, when only "." and "./" were refused. Run inside a temporary folder, so a fault
// removes only that folder's content.
TEST_F(FileLibraryTest, RemoveFolderRefusesEverySpellingOfTheWorkingFolderAndItsAncestors) {
    folder.Write("outer/work/sentinel", "x");
    folder.Write("outer/work/sub/file", "x");
    ASSERT_EQ(::symlink(At("outer").c_str(), At("link-to-outer").c_str()), 0);
    folder.Write("other/deep/file", "x");
    // To the kernel "outer/hop/.." is "other", since hop leads to other/deep; collapsed as text it
    // is "outer", an ancestor of the working folder. The call has to be refused, and
    // other/deep/file must survive as well.
    ASSERT_EQ(::symlink(At("other/deep").c_str(), At("outer/hop").c_str()), 0);
    char previous[4096];
    // The working folder belongs to the whole process, so it is saved here and restored below;
    // otherwise later tests would run in this one's temporary folder.
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(::chdir(At("outer/work").c_str()), 0);
    const std::string refused[] = {"",
                                   ".",
                                   "./",
                                   ".//",
                                   "*",
                                   "/*",
                                   "sub/..",
                                   At("outer/work"),
                                   At("outer/work/"),
                                   "../work",
                                   "sub/../../work",
                                   "..",
                                   "../",
                                   "sub/../..",
                                   At("outer"),
                                   At("link-to-outer/."),
                                   At("outer/hop/.."),
                                   folder.Path()};
    // EXPECT rather than ASSERT lets the loop finish, so one accepted spelling does not hide the
    // others and the working folder is still restored.
    for (const std::string& path : refused)
        EXPECT_FALSE(FileLibrary::RemoveFolder(Z(path))) << "'" << path << "'";
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(folder.Exists("outer/work/sentinel"));
    EXPECT_TRUE(folder.Exists("outer/work/sub/file"));
    EXPECT_TRUE(folder.Exists("other/deep/file"));
}

// The root in any spelling is refused. Run in a child process confined to a temporary folder
// with chroot, so a fault could only empty that folder.
TEST_F(FileLibraryTest, RemoveFolderRefusesTheRoot) {
    if (::getuid() != 0) GTEST_SKIP() << "confining the check with chroot needs root";
    folder.Write("jail/sentinel", "x");
    folder.Write("jail/tmp/keep", "x");
    // The link's target is resolved when it is used, so inside the chroot it leads to the jail and
    // not to the machine's root.
    ASSERT_EQ(::symlink("/", At("jail/tmp/rootlink").c_str()), 0);
    const std::string jail = At("jail");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // chroot leaves the working folder where it was, so chdir has to follow to bring the
        // process inside the jail. Status 99 tells the parent that the confinement failed and no
        // path was tried.
        if (::chroot(jail.c_str()) != 0 || ::chdir("/") != 0) ::_exit(99);
        const char* refused[] = {"/",  "//", "/./", "/tmp/..", "/tmp/../", "/tmp/rootlink", "/tmp/rootlink/",
                                 "/*", "*",  "/."};
        // The number of accepted paths becomes the exit status. With ten paths it cannot reach 99,
        // so the two meanings stay apart. _exit leaves the child without running the destructors
        // and test reporting inherited from the parent.
        int accepted = 0;
        for (const char* path : refused)
            accepted += FileLibrary::RemoveFolder(ZoString(path)) ? 1 : 0;
        ::_exit(accepted);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // This has to come before the comparison with 0, or a machine that forbids chroot would report
    // 99 accepted paths.
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "chroot is not permitted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "paths that were not refused";
    EXPECT_TRUE(folder.Exists("jail/sentinel"));
    EXPECT_TRUE(folder.Exists("jail/tmp/keep"));
}

// Adds a source tree and a stat helper to the folder set up by FileLibraryTest. Each test calls
// MakeSource itself and then arranges the target it wants to copy onto.
class CopyFolderTest : public FileLibraryTest {
protected:
    // A tree with nested folders, modes, old times and a relative symbolic link.
    void MakeSource() {
        folder.Write("src/top.txt", "top");
        folder.Write("src/a/b/deep.bin", std::string("d\0eep", 5));
        folder.Write("src/a/mid", "mid");
        ASSERT_EQ(::chmod(At("src/top.txt").c_str(), 0640), 0);
        ASSERT_EQ(::chmod(At("src/a/b").c_str(), 0750), 0);
        // The target is relative and is resolved from the link's own folder, so the copied link
        // leads to the copied a/mid.
        ASSERT_EQ(::symlink("a/mid", At("src/link").c_str()), 0);
        // The two entries are the access and the modification time. A time so far in the past
        // cannot be mistaken for the moment of copying.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, At("src/top.txt").c_str(), old, 0), 0);
        // The folder's time is set after its file was written, because making an entry updates the
        // modification time of the folder that holds it.
        ASSERT_EQ(::utimensat(AT_FDCWD, At("src/a/b").c_str(), old, 0), 0);
    }
    // When the call fails the structure stays zeroed, so the checks on mode, owner and time fail
    // instead of reading stray values. With follow false the link itself is examined.
    struct stat Stat(const std::string& relative, bool follow = true) const {
        struct stat st = {};
        (follow ? ::stat : ::lstat)(At(relative).c_str(), &st);
        return st;
    }
};

TEST_F(CopyFolderTest, CopiesNestedTreesWithAttributesAndLinks) {
    MakeSource();
    // Only root may give a file away, so the ownership part runs for root alone, here and in the
    // matching check below.
    if (::getuid() == 0) {
        ASSERT_EQ(::lchown(At("src/a/mid").c_str(), 12345, 23456), 0);
    }
    // Taken before the copy, so a top folder that kept an earlier time of the source would fall
    // below it.
    const time_t before = std::time(nullptr);
    // "out" does not exist yet, so the copy has to make the target's parents too.
    ASSERT_TRUE(FileLibrary::CopyFolder(Z(At("src")), Z(At("out/dst"))));

    EXPECT_EQ(folder.Read("out/dst/top.txt"), "top");
    EXPECT_EQ(folder.Read("out/dst/a/b/deep.bin"), std::string("d\0eep", 5));
    // The mask drops the file type and keeps the permission bits together with set-user, set-group
    // and sticky.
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
    // The link stands where the copy puts a/mid and names a file that does not exist. Writing
    // through it would create "outside", which is how the last check would notice.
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
    // A refused copy must not leave an empty target folder behind.
    EXPECT_FALSE(folder.Exists("dst"));
    folder.Write("file", "x");
    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("file")), Z(At("dst"))));
    // A target inside the source would make the walk meet its own output, so it is refused before
    // any folder is made there.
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
    // The link itself is examined here, since following one would report a folder even if the link
    // had stayed.
    EXPECT_TRUE(S_ISDIR(Stat("dst", false).st_mode));
    EXPECT_EQ(folder.Read("dst/top.txt"), "top");
    EXPECT_FALSE(folder.Exists("elsewhere/top.txt"));
    EXPECT_TRUE(folder.Exists("elsewhere/mine"));
}

// Guards against a copy that follows a folder swapped for a link in the middle of the walk: the
// owner of the target folder (nobody) replaces a subfolder the copy just made with a link to
// root's folder, and the files meant for the subfolder overwrote root's. The copy of that part
// now fails and root's folder keeps its files.
TEST_F(CopyFolderTest, AFolderSwappedForALinkDuringTheCopyIsNotWrittenThrough) {
    GANTRY_REQUIRE_ROOT();
    folder.Write("src/sub/config", "attacker's");
    folder.Write("src/top", "top");
    folder.Write("victim/config", "root's");
    // "dst" belongs to nobody, which is what lets that user rename and link entries in it although
    // root makes them.
    as_nobody::MakeFolder(folder.Path(), At("dst"), as_nobody::NobodyUid(), 0755);
    bool swapped = false;
    // "sub" is the only folder below the source, and the target folder's own name does not end in
    // it, so the hook waits for the copy to make dst/sub.
    g_watchedFolder = "sub";
    g_afterMakingFolder = [&] {
        // The step runs in a child whose memory is separate, so its outcome comes back as the exit
        // status through Run. Run waits for the child, so the swap is complete before the
        // library's mkdir call returns.
        swapped = as_nobody::Run([&] {
            return ::rename(At("dst/sub").c_str(), At("dst/moved").c_str()) == 0 &&
                   ::symlink(At("victim").c_str(), At("dst/sub").c_str()) == 0;
        });
    };
    EXPECT_FALSE(FileLibrary::CopyFolder(Z(At("src")), Z(At("dst"))));
    // Cleared in case the folder was never made: the function holds references to this test's
    // locals and must not outlive them.
    g_afterMakingFolder = nullptr;
    // Without this check the test would also pass when no swap took place, and the comparison with
    // root's file would prove nothing.
    ASSERT_TRUE(swapped) << "the attacker's step must have run";
    EXPECT_EQ(folder.Read("victim/config"), "root's");
    EXPECT_EQ(folder.Read("dst/top"), "top") << "the rest is still copied";
}

// Guards against writes through a link that another user planted in a shared scratch folder
// (mode 1777, like /tmp), and against files created through a dangling one: writeFile and
// CopyFile now replace the link, appending refuses it, and the file it names is never touched.
TEST_F(FileLibraryTest, WritesNeverFollowALinkPlantedInASharedFolder) {
    GANTRY_REQUIRE_ROOT();
    const std::string shared = At("shared");
    // Owned by root with the sticky bit set, the folder lets every user add names but not remove
    // those of others, so the links stay as planted until the library meets them.
    as_nobody::MakeFolder(folder.Path(), shared, 0, 01777);
    folder.Write("victim", "root's");
    folder.Write("source", "copied");
    // All five links are made by the user nobody in one child. Three name an existing file of
    // root's, and two name a path that does not exist, where a write that followed them would
    // create a file.
    ASSERT_TRUE(as_nobody::Run([&] {
        return ::symlink(At("victim").c_str(), (shared + "/written").c_str()) == 0 &&
               ::symlink(At("victim").c_str(), (shared + "/copied").c_str()) == 0 &&
               ::symlink(At("victim").c_str(), (shared + "/appended").c_str()) == 0 &&
               ::symlink(At("created-through").c_str(), (shared + "/dangling").c_str()) == 0 &&
               ::symlink(At("created-through").c_str(), (shared + "/dangling-appended").c_str()) == 0;
    }));

    EXPECT_TRUE(FileLibrary::writeFile(ZoString("mine"), Z(shared + "/written"), false));
    EXPECT_TRUE(FileLibrary::CopyFile(Z(At("source")), Z(shared + "/copied")));
    // Appending has to keep what is already there, so it does not replace the link as the two
    // calls above do; it answers false and leaves the link in place.
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("mine"), Z(shared + "/appended"), true));
    EXPECT_TRUE(FileLibrary::writeFile(ZoString("mine"), Z(shared + "/dangling"), false));
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("mine"), Z(shared + "/dangling-appended"), true));

    EXPECT_EQ(folder.Read("victim"), "root's");
    EXPECT_FALSE(folder.Exists("created-through"));
    EXPECT_EQ(folder.Read("shared/written"), "mine");
    EXPECT_EQ(folder.Read("shared/copied"), "copied");
    EXPECT_EQ(folder.Read("shared/dangling"), "mine");
    struct stat st;
    // Reading through the path would look the same with a link still there. lstat does not follow
    // links, so it shows that a regular file now holds the name.
    ASSERT_EQ(::lstat((shared + "/written").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Guards against a replaced file losing its mode, and against temporary files left behind.
TEST_F(FileLibraryTest, ReplacingAFileKeepsItsModeAndLeavesNothingBeside) {
    folder.Write("dir/script", "old");
    // The mode is set explicitly, so it does not depend on the umask and differs from what a newly
    // created file would usually get.
    ASSERT_EQ(::chmod(At("dir/script").c_str(), 0750), 0);
    EXPECT_TRUE(FileLibrary::writeFile(ZoString("new"), Z(At("dir/script")), false));
    struct stat st;
    ASSERT_EQ(::stat(At("dir/script").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    folder.Write("dir/source", "s");
    // 0604 differs from the target's 0750, so the check below can tell whether the mode came from
    // the source or was kept from the replaced file.
    ASSERT_EQ(::chmod(At("dir/source").c_str(), 0604), 0);
    EXPECT_TRUE(FileLibrary::CopyFile(Z(At("dir/source")), Z(At("dir/script"))));
    ASSERT_EQ(::stat(At("dir/script").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << "a copy takes its source's mode";
    EXPECT_FALSE(FileLibrary::writeFile(ZoString("x"), Z(At("dir")), false)) << "a folder is not replaced";
    // Only "script" and "source" may be in the folder. The iterator leaves out "." and ".." but
    // counts hidden names, so a leftover temporary file would make three, including one from the
    // refused write just above.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(At("dir")), std::filesystem::directory_iterator()),
        2);
}

// Guards against readFile blocking forever on a pipe: only regular files are read. The read
// runs in a child with an alarm, so a fault ends the child instead of the suite.
TEST_F(FileLibraryTest, ReadFileNeverWaitsOnAPipe) {
    // No process opens the pipe for writing, so an ordinary blocking open for reading would wait
    // without end.
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        ::_exit(FileLibrary::readFile(Z(At("pipe"))).IsEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the read blocks, SIGALRM kills the child after ten seconds and WIFEXITED is false; if it
    // returned bytes, the status is 1. Both show up as this one failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the read blocked or gave bytes";
}

// Quotes, semicolons, spaces and shell syntax in names are ordinary characters to every
// operation: nothing is run, and each operation reaches exactly the named file.
TEST_F(FileLibraryTest, ShellCharactersInPathsAreOrdinary) {
    // Two of the names carry a command that would create "pwned" if a shell ever expanded them.
    // The others would split or end an unquoted or badly quoted argument.
    const char* names[] = {"with \"quotes\"",       "semi;colon", "two  spaces", "$(touch pwned)",
                           "back`touch pwned`tick", "it's",       "a&b|c>d"};
    for (const char* name : names) {
        const std::string base = At(name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(FileLibrary::CreateDirectory(Z(base + "/sub"), true));
        ASSERT_TRUE(FileLibrary::IsDirectoryExists(Z(base)));
        // The name is used for the folder and again for the file in it, so it is met both in the
        // middle and at the end of a path.
        ASSERT_TRUE(FileLibrary::writeFile(ZoString("content"), Z(base + "/sub/" + name), false));
        EXPECT_TRUE(FileLibrary::IsFileExists(Z(base + "/sub/" + name), false));
        EXPECT_EQ(Text(FileLibrary::readFile(Z(base + "/sub/" + name))), "content");
        EXPECT_TRUE(FileLibrary::CopyFile(Z(base + "/sub/" + name), Z(base + "/copy")));
        EXPECT_TRUE(FileLibrary::CreateShortCut(Z(base + "/copy"), Z(base + "/link")));
        // The target lies beside the source and not below it, since a copy into itself is refused.
        // The source holds the shortcut made just before, so a link is copied too.
        EXPECT_TRUE(FileLibrary::CopyFolder(Z(base), Z(base + " copied")));
        EXPECT_EQ(Text(FileLibrary::readFile(Z(base + " copied/sub/" + name))), "content");
        EXPECT_TRUE(FileLibrary::RemoveFile(Z(base + "/copy")));
        EXPECT_FALSE(FileLibrary::IsFileExists(Z(base + "/copy"), false));
        EXPECT_TRUE(FileLibrary::RemoveFolder(Z(base + " copied")));
        EXPECT_FALSE(FileLibrary::IsDirectoryExists(Z(base + " copied")));
        // The shortcut's target has been removed by now, so this also removes a tree that holds a
        // dangling link.
        EXPECT_TRUE(FileLibrary::RemoveFolder(Z(base)));
        EXPECT_FALSE(FileLibrary::IsDirectoryExists(Z(base)));
    }
    EXPECT_FALSE(folder.Exists("pwned"));
    // A command run by a shell would create the file in the working folder rather than in the
    // temporary one, so both places are checked.
    EXPECT_EQ(::access("pwned", F_OK), -1);
}

} // namespace
