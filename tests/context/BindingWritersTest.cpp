// Guards the holder's shadow against writers behind its back: every GL call that changes
// binding state (binds, the program in use, the active unit) or deletes a GL object must
// be made by the holder, which keeps its shadow true. The library's sources are searched
// for such calls anywhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The holder's own files, and the mesh's library binding: the mesh binds buffer 0 only
// inside its push and pop of the client attributes, which put the bindings back.
bool MayWriteBindings(const std::string& relative) {
    static const std::regex allowed(
        R"(Common/OpenGLHelpers/(GLContextHolder\w*\.cpp|GLMeshLibraryBinding\.cpp))");
    return std::regex_match(relative, allowed);
}

TEST(BindingWriters, OnlyTheHolderBindsOrDeletes) {
    const fs::path root(GANTRY_SOURCE_DIR);
    const std::regex call(R"((^|[^\w.])gl\.(Bind\w*|Delete\w*|UseProgramObjectARB|ActiveTextureARB)\s*\()");
    std::vector<std::string> offenders;
    size_t scanned = 0;
    for (const char* folder : {"Common", "Gantry", "Platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            ++scanned;
            if (MayWriteBindings(relative)) continue;
            std::ifstream in(entry.path());
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                const size_t comment = line.find("//");
                if (comment != std::string::npos) line.resize(comment);
                std::smatch match;
                if (std::regex_search(line, match, call))
                    offenders.push_back(relative + ":" + std::to_string(number) + ": gl." + match[2].str());
            }
        }
    }
    EXPECT_GT(scanned, 50u) << "the source tree was not found under " << root;
    EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

} // namespace
