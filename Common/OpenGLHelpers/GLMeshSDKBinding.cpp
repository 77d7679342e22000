// GLMesh as effects build it (GantrySDKMesh): GL functions from EGL, which answers core
// and extension names alike (EGL_KHR_get_all_proc_addresses). An effect has no
// dynamic-log switch of its own: the mesh reads the preference the library's switch comes
// from ("DynamicLog" of "com.velmora.Common", once per process) and writes its record into
// the library's logger, both through libraries the process has already loaded (the
// platform library, the library). It loads nothing, and writes nothing without them.
#include "GLMeshBinding.h"

#include <Gantry/ExportedFunctions.h>
#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/Preferences.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

// A library that the process has loaded, found by name; nothing is loaded, and the
// reference taken is given back, so that the owner can still unload it.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) : handle(dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {}
    ~LoadedLibrary() {
        if (handle) dlclose(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The symbol, also when the library was loaded into the global scope under another name.
    template <typename F> F Find(const char* symbol) const {
        return reinterpret_cast<F>(dlsym(handle ? handle : RTLD_DEFAULT, symbol));
    }

private:
    void* handle;
};

// The library's rule: only a string whose first character is a lower-case 'y' turns
// logging on.
bool ReadDynamicLogPreference() {
    const LoadedLibrary platform("libGantryPlatform.so");
    const auto createString =
        platform.Find<decltype(&CFStringCreateWithCString)>("CFStringCreateWithCString");
    const auto copyValue = platform.Find<decltype(&CFPreferencesCopyAppValue)>("CFPreferencesCopyAppValue");
    const auto typeOf = platform.Find<decltype(&CFGetTypeID)>("CFGetTypeID");
    const auto stringType = platform.Find<decltype(&CFStringGetTypeID)>("CFStringGetTypeID");
    const auto lengthOf = platform.Find<decltype(&CFStringGetLength)>("CFStringGetLength");
    const auto characterAt =
        platform.Find<decltype(&CFStringGetCharacterAtIndex)>("CFStringGetCharacterAtIndex");
    const auto release = platform.Find<decltype(&CFRelease)>("CFRelease");
    if (!createString || !copyValue || !typeOf || !stringType || !lengthOf || !characterAt || !release)
        return false;

    bool on = false;
    CFStringRef key = createString(kCFAllocatorDefault, "DynamicLog", kCFStringEncodingUTF8);
    CFStringRef domain = createString(kCFAllocatorDefault, "com.velmora.Common", kCFStringEncodingUTF8);
    if (key && domain) {
        CFTypeRef value = copyValue(key, domain);
        if (value && typeOf(value) == stringType()) {
            CFStringRef text = static_cast<CFStringRef>(value);
            on = lengthOf(text) > 0 && characterAt(text, 0) == 'y';
        }
        if (value) release(value);
    }
    if (key) release(key);
    if (domain) release(domain);
    return on;
}

} // namespace

namespace GLMeshBinding {

void* DefaultProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool DiagnosticsOn() {
    static const bool on = ReadDynamicLogPreference();
    return on;
}

void ReportClientActiveTexture(int unit) {
    if (unit == GL_TEXTURE0) return;
    // Looked up at each record: the host may have unloaded and loaded the library since.
    const LoadedLibrary library("libGantry.so");
    const auto getLogger = library.Find<GetGlobalLoggerFunc>("GetGlobalLogger");
    IGlobalLogger* logger = getLogger ? getLogger() : nullptr;
    if (!logger) return;
    char source[64];
    std::snprintf(source, sizeof source, "Common/OpenGLHelpers/GLMeshSDKBinding.cpp#%d", __LINE__);
    ZoLogInfoType kinds[] = {INFO_TEXT, INFO_SRCFILE};
    const char* values[] = {"Current texture unit is not GL_TEXTURE0", source};
    const bool opened = logger->OpenNode("Draw");
    logger->Append(LOG_INFO, kinds, values, 2);
    if (opened) logger->CloseNode();
}

} // namespace GLMeshBinding
