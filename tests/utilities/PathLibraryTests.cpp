// Path texts and the splitter: pure functions, so tables of inputs and results.
#include "Common/Utilities/PathLibrary.h"
#include "Common/Utilities/StringLibrary.h"
#include "ZoStringText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks path and splitting functions by running literal inputs against expected texts. Each table
// row is turned into ZoString arguments, passed to the function under test, and the result is
// converted with Text for comparison. The tests share no state and touch no files, so rows can be
// added or reordered freely. Failed expectations don't stop a loop, so one run reports every bad
// row.
TEST(PathLibrary, SingleArgumentOperations) {
    using Operation = ZoString (*)(const ZoString&);
    // The CollapsePath rows pin a narrow rule: a name is dropped with its ".." only when slashes
    // stand before the name and after the dots. So "/a/b/c/../../d" becomes "/a/b/../d", then
    // "/a/d", while "/a/..", "a/../b" and "./a/./b" stay unchanged.
    const struct {
        // Only labels a failure, so it must be kept in step with the function beside it by hand.
        const char* name;
        Operation operation;
        const char* path;
        const char* expected;
    } cases[] = {
        {"GetFileNameFromPath", PathLibrary::GetFileNameFromPath, "/a/b", "b"},
        {"GetFileNameFromPath", PathLibrary::GetFileNameFromPath, "/a/b/", "/a/b/"},
        {"GetFileNameFromPath", PathLibrary::GetFileNameFromPath, "name", "name"},
        {"GetDirectoryWithoutFile", PathLibrary::GetDirectoryWithoutFile, "/a/b", "/a/"},
        {"GetDirectoryWithoutFile", PathLibrary::GetDirectoryWithoutFile, "/a/b/", "/a/b/"},
        {"GetDirectoryWithoutFile", PathLibrary::GetDirectoryWithoutFile, "name", ""},
        {"GetDirectoryPathWithoutLastSlash", PathLibrary::GetDirectoryPathWithoutLastSlash, "/a/", "/a"},
        {"GetDirectoryPathWithoutLastSlash", PathLibrary::GetDirectoryPathWithoutLastSlash, "/a", "/a"},
        {"GetDirectoryPathWithoutLastSlash", PathLibrary::GetDirectoryPathWithoutLastSlash, "", ""},
        {"GetParentDir", PathLibrary::GetParentDir, "/a/b/c/", "/a/b"},
        {"GetParentDir", PathLibrary::GetParentDir, "/a/b/c", "/a/b"},
        {"GetParentDir", PathLibrary::GetParentDir, "a/b", "a"},
        {"CollapsePath", PathLibrary::CollapsePath, "/a/b/../c", "/a/c"},
        {"CollapsePath", PathLibrary::CollapsePath, "/a/b/c/../../d", "/a/d"},
        {"CollapsePath", PathLibrary::CollapsePath, "/../a", "/../a"},
        {"CollapsePath", PathLibrary::CollapsePath, "/a/..", "/a/.."},
        {"CollapsePath", PathLibrary::CollapsePath, "./a/./b", "./a/./b"},
        {"CollapsePath", PathLibrary::CollapsePath, "a/../b", "a/../b"},
        {"CollapsePath", PathLibrary::CollapsePath, "/x/../../y", "/../y"},
        {"CollapsePath", PathLibrary::CollapsePath, "x/y/../z/", "x/z/"},
        {"RemoveExtension", PathLibrary::RemoveExtension, "a.tar.gz", "a"},
        {"RemoveExtension", PathLibrary::RemoveExtension, "plain", "plain"},
        {"GetExtension", PathLibrary::GetExtension, "a.tar.gz", "gz"},
        {"GetExtension", PathLibrary::GetExtension, "plain", ""},
        {"GetExtension", PathLibrary::GetExtension, "trailing.", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.operation(ZoString(c.path))), c.expected) << c.name << "(" << c.path << ")";
}

TEST(PathLibrary, GetDirectoryWithFileJoinsWithOneSlash) {
    EXPECT_EQ(Text(PathLibrary::GetDirectoryWithFile(ZoString("/a"), ZoString("f"))), "/a/f");
    EXPECT_EQ(Text(PathLibrary::GetDirectoryWithFile(ZoString("/a/"), ZoString("f"))), "/a/f");
    // An empty folder still gets the slash, so a bare file name turns into a path at the root.
    EXPECT_EQ(Text(PathLibrary::GetDirectoryWithFile(ZoString(""), ZoString("f"))), "/f");
}

TEST(StringLibrary, SplitPiecesInOrder) {
    const struct {
        const char* text;
        const char* separator;
        // Even when false, a separator at the very end adds no empty piece: "a,,b," gives three
        // pieces, not four, whereas a leading one does.
        bool skipEmpty;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", ",", true, {"a", "b"}},
        {"a,,b,", ",", false, {"a", "", "b"}},
        {"x;;y", ";;", false, {"x", "y"}},
        {",a", ",", false, {"", "a"}},
        {",a", ",", true, {"a"}},
        {"", ",", false, {}},
        {"abc", ",", false, {"abc"}},
        {"abc", "", false, {"abc"}}, // an empty separator must not loop for ever
        {";;;", ";;", false, {"", ";"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        // The ZoString arguments are temporaries that, before C++23, end before the loop body
        // runs, so the returned pieces must not depend on them.
        for (const ZoString& piece :
             StringLibrary::Split(ZoString(c.text), ZoString(c.separator), c.skipEmpty))
            pieces.push_back(Text(piece));
        EXPECT_EQ(pieces, c.pieces) << "'" << c.text << "' at '" << c.separator << "'";
    }
}

} // namespace
