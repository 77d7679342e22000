// A host program built apart from the library, with another compiler, against the SDK
// headers and the platform library only. It loads libGantry.so at run time and talks
// to it through the exported functions and the interfaces' virtual slots, so a slot
// order, record layout or calling convention that differs between the headers and the
// library shows up here.
//
//   SdkHost <path to libGantry.so> calls      one load, every check below
//   SdkHost <path to libGantry.so> cycles N   N loads and unloads
//   SdkHost <path to libGantry.so> logging-cycles N
//                                  the same with dynamic logging on, writing the
//                                  library's own log file in a temporary home

#include "SdkHostSupport.h"

#include <GantryPlatform/CGL.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

void CheckLogger(IGlobalLogger* logger) {
    void* out = nullptr;
    CHECK(logger->QueryInterface(IID_GlobalLogger, &out) == S_OK && out == logger);
    CHECK(logger->QueryInterface(IID_ResourceManagerGL, &out) == E_NOINTERFACE && !out);

    // Slots past IUnknown, with a standard stream crossing the boundary.
    std::ostringstream stream;
    CHECK(logger->Subscribe(&stream, LOG_INFO));
    CHECK(logger->OpenNode("Host"));
    ZoLogInfoType kinds[] = {INFO_TEXT, INFO_SRCFILE};
    const char* values[] = {"hello", "host#1"};
    CHECK(logger->Append(LOG_WARNING, kinds, values, 2));
    CHECK(logger->CloseNode());
    CHECK(logger->UnSubscribe(&stream));
    CHECK(stream.str().find("] Host(): Text = 'hello'; SrcFile = 'host#1'\n") != std::string::npos);
}

void CheckContextManager(IContextManagerGL* manager) {
    void* out = nullptr;
    CHECK(manager->QueryInterface(IID_ContextManagerGL, &out) == S_OK && out == manager);
    CHECK(manager->BeginUseContext(nullptr) == 0);

    // The library and the host share the platform's idea of the current context.
    const CGLPixelFormatAttribute attributes[] = {kCGLPFAAlphaSize, 8, 0};
    CGLPixelFormatObj format = nullptr;
    int count = 0;
    CGLContextObj context = nullptr;
    CHECK(CGLChoosePixelFormat(attributes, &format, &count) == kCGLNoError && format);
    if (!format) return;
    CHECK(CGLCreateContext(format, nullptr, &context) == kCGLNoError && context);
    CGLReleasePixelFormat(format);
    if (!context) return;
    CHECK(CGLSetCurrentContext(context) == kCGLNoError);
    CHECK(CGLGetCurrentContext() == context);
    CHECK(manager->EndUseContext(7) == 0);
    CHECK(CGLGetCurrentContext() == nullptr);
    CGLDestroyContext(context);
}

void CheckResourceManager(IResourceManagerGL* manager) {
    const _GUID* levels[] = {&IID_IUnknown,
                             &IID_ResourceManagerGL,
                             &IID_ResourceManagerGL2,
                             &IID_ResourceManagerGL3,
                             &IID_ResourceManagerGLExternalContext,
                             &IID_ResourceManagerGLCreateTextureEx};
    for (const _GUID* level : levels) {
        void* out = nullptr;
        CHECK(manager->QueryInterface(*level, &out) == S_OK && out == manager);
    }
    void* out = &out;
    CHECK(manager->QueryInterface(IID_GLTexture2, &out) == E_NOINTERFACE && !out);
    // One reference from the getter and one per answered level.
    CHECK(manager->AddRef() == 8);
    CHECK(manager->Release() == 7);

    // The highest slots, a record returned by value and one taken by reference.
    IResourceManagerGLCreateTextureEx* level5 = static_cast<IResourceManagerGLCreateTextureEx*>(manager);
    TextureParams none = level5->CreateTexture(nullptr, "host", nullptr, nullptr);
    TextureParams empty;
    std::memset(&empty, 0, sizeof(empty));
    CHECK(std::memcmp(&none, &empty, sizeof(empty)) == 0);
    TextureParams junk;
    std::memset(&junk, 0x5A, sizeof(junk));
    manager->FreeTexture(junk);
    CHECK(junk.pTexture == nullptr && junk.nWidth == 0 && junk.nRegionY == 0 && !junk.bCallerFlag2);

    for (int expected = 6; expected >= 0; --expected)
        CHECK(manager->Release() == static_cast<unsigned long>(expected));
}

int Calls(const char* path) {
    Library lib;
    if (!Load(path, lib)) return 1;
    CheckLogger(lib.getLogger());
    CheckContextManager(lib.getContextManager());
    CheckResourceManager(lib.getResourceManager());
    CHECK(dlclose(lib.handle) == 0);
    return g_failures == 0 ? 0 : 1;
}

int Cycles(const char* path, int count, bool logging) {
    for (int i = 0; i < count && g_failures == 0; ++i) {
        Library lib;
        if (!Load(path, lib)) return 1;
        IGlobalLogger* logger = lib.getLogger();
        void* out = nullptr;
        CHECK(logger->QueryInterface(IID_IUnknown, &out) == S_OK);
        if (logging) {
            const std::string text = "cycle " + std::to_string(i);
            ZoLogInfoType kinds[] = {INFO_TEXT};
            const char* values[] = {text.c_str()};
            CHECK(logger->Append(LOG_INFO, kinds, values, 1));
        }
        CHECK(lib.getContextManager()->EndUseContext(0) == 0);
        IResourceManagerGL* manager = lib.getResourceManager();
        // The getter's reference is the only one.
        CHECK(manager->Release() == 0);
        CHECK(dlclose(lib.handle) == 0);
        // The library really went away, so its static objects were destroyed.
        CHECK(dlopen(path, RTLD_NOW | RTLD_NOLOAD) == nullptr);
    }
    return g_failures == 0 ? 0 : 1;
}

int LoggingCycles(const char* path, int count) {
    LoggingHome home;
    CHECK(home.Create("gantry-sdk-host"));
    if (g_failures) return 1;
    Cycles(path, count, true);
    // Each load opened the log file afresh; the last one holds the last cycle's record,
    // which shows that dynamic logging was on throughout.
    const std::string log = home.ReadLog();
    CHECK(log.compare(0, 17, "LOGGING STARTED [") == 0);
    CHECK(log.find(": Text = 'cycle " + std::to_string(count - 1) + "'\n") != std::string::npos);
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "calls") == 0) return Calls(argv[1]);
    if (argc >= 4 && std::strcmp(argv[2], "cycles") == 0) return Cycles(argv[1], std::atoi(argv[3]), false);
    if (argc >= 4 && std::strcmp(argv[2], "logging-cycles") == 0)
        return LoggingCycles(argv[1], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s <libGantry.so> calls | cycles <count> | logging-cycles <count>\n",
                 argv[0]);
    return 2;
}
