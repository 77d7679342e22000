// Shared pieces of the test hosts that are built apart from the library, with clang++,
// against the SDK headers and the platform library only (C++11, no library internals):
// a check macro that counts failures, loading libGantry.so and its three functions, a host
// context made through the platform library, and a temporary home whose preferences switch
// dynamic logging on.
#ifndef GANTRY_TESTS_SDKHOST_SUPPORT_H
#define GANTRY_TESTS_SDKHOST_SUPPORT_H

#include <Gantry/Gantry.h>
#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Folders.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int g_failures = 0;

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            ++g_failures;                                                                                    \
        }                                                                                                    \
    } while (0)

// libGantry.so loaded as a host loads it, with its three exported functions.
struct Library {
    void* handle;
    GetGlobalLoggerFunc getLogger;
    GetContextManagerGLFunc getContextManager;
    GetResourceManagerGLFunc getResourceManager;
};

bool Load(const char* path, Library& lib) {
    lib.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        std::fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return false;
    }
    lib.getLogger = reinterpret_cast<GetGlobalLoggerFunc>(dlsym(lib.handle, "GetGlobalLogger"));
    lib.getContextManager =
        reinterpret_cast<GetContextManagerGLFunc>(dlsym(lib.handle, "GetContextManagerGL"));
    lib.getResourceManager =
        reinterpret_cast<GetResourceManagerGLFunc>(dlsym(lib.handle, "GetResourceManagerGL"));
    CHECK(lib.getLogger && lib.getContextManager && lib.getResourceManager);
    return lib.getLogger && lib.getContextManager && lib.getResourceManager;
}

// A host's GL context made through the platform library (alpha 8, depth 24), sharing objects
// with `share` when given; null when none can be made.
inline CGLContextObj MakeHostContext(CGLContextObj share) {
    const CGLPixelFormatAttribute attributes[] = {kCGLPFAAlphaSize, 8, kCGLPFADepthSize, 24, 0};
    CGLPixelFormatObj format = nullptr;
    int count = 0;
    CGLContextObj context = nullptr;
    if (CGLChoosePixelFormat(attributes, &format, &count) != kCGLNoError || !format) return nullptr;
    CGLCreateContext(format, share, &context);
    CGLReleasePixelFormat(format);
    return context;
}

// A home folder whose preferences turn dynamic logging on; removed again on exit.
struct LoggingHome {
    std::string home;
    std::string preferences;
    std::string logFile;

    bool Create(const char* prefix) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(&pattern[0])) return false;
        home = pattern;
        mkdir((home + "/Library").c_str(), 0755);
        mkdir((home + "/Library/Preferences").c_str(), 0755);
        preferences = home + "/Library/Preferences/com.velmora.Common.plist";
        logFile = home + "/Library/Logs/Velmora/Gantry.log";
        std::ofstream plist(preferences.c_str());
        plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<plist version=\"1.0\"><dict><key>DynamicLog</key><string>yes</string></dict>"
                 "</plist>\n";
        GantryTestSetHomeDirectory(home.c_str());
        return plist.good();
    }

    std::string ReadLog() const {
        std::ifstream file(logFile.c_str());
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    ~LoggingHome() {
        if (home.empty()) return;
        GantryTestSetHomeDirectory(nullptr);
        unlink(logFile.c_str());
        unlink(preferences.c_str());
        const char* folders[] = {"/Library/Logs/Velmora", "/Library/Logs", "/Library/Preferences", "/Library",
                                 ""};
        for (const char* folder : folders)
            rmdir((home + folder).c_str());
    }
};

} // namespace

#endif
