#include "GantryLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <sys/stat.h>

namespace {

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

// The library stays loaded until the process ends, as hosts keep the libraries of their
// plug-ins: its static objects go at exit, after everything the host made with it.
GantryLibrary::~GantryLibrary() {
    ReleaseManager();
}

#ifndef GANTRY_LIBDIR_FROM_BINDIR
#define GANTRY_LIBDIR_FROM_BINDIR "../lib"
#endif

std::string GantryLibrary::DefaultPath() {
    const std::string folder = ProgramFolder();
    const std::string beside = folder + "/libGantry.so";
    const std::string lib = folder + "/" GANTRY_LIBDIR_FROM_BINDIR "/libGantry.so";
    return !Exists(beside) && Exists(lib) ? lib : beside;
}

bool GantryLibrary::Load(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare name; a path with a folder is taken as
    // it stands.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        std::string reason = text ? text : "";
        // dlerror starts with the path already given.
        if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
        error = "cannot load the library " + path + ": " + (reason.empty() ? "unknown reason" : reason);
        return false;
    }
    dlerror();
    auto getManager = reinterpret_cast<GetResourceManagerGLFunc>(dlsym(handle, "GetResourceManagerGL"));
    if (!getManager) {
        error = "cannot load the library " + path + ": it has no GetResourceManagerGL";
        dlclose(handle);
        return false;
    }
    IResourceManagerGL* manager = getManager();
    void* newest = nullptr;
    const bool ok =
        manager && manager->QueryInterface(IID_ResourceManagerGLCreateTextureEx, &newest) == S_OK && newest;
    if (manager) manager->Release(); // the query holds its own reference
    if (!ok) {
        error =
            "cannot load the library " + path + ": its resource manager lacks the interfaces this host needs";
        dlclose(handle);
        return false;
    }
    pManager = static_cast<IResourceManagerGLCreateTextureEx*>(newest);
    return true;
}

void GantryLibrary::ReleaseManager() {
    if (pManager) pManager->Release();
    pManager = nullptr;
}
