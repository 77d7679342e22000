// The sanitizer suppression files must follow the GL driver that is really loaded: a file that
// names a library this Mesa does not load suppresses nothing and lets the driver's own reports
// fail every run, and one that names the project's code hides our faults.
#include "HostContext.h"

#include <gtest/gtest.h>

#include <link.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<std::string> LoadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const size_t slash = path.rfind('/');
            if (!path.empty()) static_cast<std::set<std::string>*>(out)->insert(path.substr(slash + 1));
            return 0;
        },
        &names);
    return names;
}

struct Suppression {
    std::string kind, library;
};

std::vector<Suppression> ReadSuppressions(const std::string& file) {
    std::vector<Suppression> lines;
    std::ifstream in(std::string(GANTRY_SUPPRESSIONS_DIR) + "/" + file);
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        lines.push_back({line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 1)});
    }
    return lines;
}

bool AnyLoadedObjectContains(const std::set<std::string>& loaded, const std::string& pattern) {
    for (const std::string& name : loaded)
        if (name.find(pattern) != std::string::npos) return true;
    return false;
}

class SanitizerSuppressions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Valid());
        ASSERT_TRUE(host.MakeCurrent());
        loaded = LoadedObjects();
        for (const std::string& name : loaded)
            if (name.find("_dri.so") != std::string::npos || name.rfind("libgallium", 0) == 0) driver = name;
        ASSERT_FALSE(driver.empty()) << "no Mesa driver among the loaded objects";
    }
    void TearDown() override { CGLSetCurrentContext(nullptr); }

    HostContext host;
    std::set<std::string> loaded;
    std::string driver;
};

// Guards against suppressions that miss the driver: the first report inside it fails the run.
TEST_F(SanitizerSuppressions, TheLoadedDriverIsNamedInTheThreadAndLeakFiles) {
    for (const char* file : {"tsan.supp", "lsan.supp"}) {
        bool named = false;
        for (const Suppression& s : ReadSuppressions(file))
            named = named || driver.find(s.library) != std::string::npos;
        EXPECT_TRUE(named) << file << " does not name the loaded driver " << driver;
    }
}

// Guards against stale names (a library of another Mesa) and against our own code being hidden:
// every line names a shared library that this process really has loaded, and none of ours.
TEST_F(SanitizerSuppressions, EveryLineNamesALoadedLibraryOutsideTheProject) {
    for (const char* file : {"tsan.supp", "lsan.supp", "ubsan.supp"}) {
        for (const Suppression& s : ReadSuppressions(file)) {
            SCOPED_TRACE(std::string(file) + ": " + s.kind + ":" + s.library);
            EXPECT_TRUE(s.library.rfind("lib", 0) == 0 || s.library.find("_dri.so") != std::string::npos);
            EXPECT_EQ(s.library.find("Gantry"), std::string::npos);
            EXPECT_TRUE(AnyLoadedObjectContains(loaded, s.library)) << "not loaded here";
        }
    }
}

} // namespace
