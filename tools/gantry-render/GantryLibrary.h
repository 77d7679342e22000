// libGantry.so loaded at run time, as a host loads the library of its effects, and the
// resource manager taken from it. Releasing the manager's last reference frees its pools
// and contexts; the library itself stays loaded until the process ends.
#pragma once

#include <Gantry/Gantry.h>

#include <string>

class GantryLibrary {
public:
    GantryLibrary() = default;
    ~GantryLibrary();
    GantryLibrary(const GantryLibrary&) = delete;
    GantryLibrary& operator=(const GantryLibrary&) = delete;

    // libGantry.so beside the running program (the build), else in the installed library
    // folder seen from the program's (../lib).
    static std::string DefaultPath();

    // Loads the library and takes the manager at its newest interface level. On failure
    // error holds one line, and nothing stays loaded.
    bool Load(const std::string& path, std::string& error);
    IResourceManagerGLCreateTextureEx* Manager() const { return pManager; }
    // Gives the manager's reference back (frees its pools); call with the host's context
    // current. Also done by the destructor.
    void ReleaseManager();

private:
    IResourceManagerGLCreateTextureEx* pManager = nullptr;
};
