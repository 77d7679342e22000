// Mend: unloading the library while its contexts and objects are still alive frees what it
// can and never crashes, whether the library goes by dlclose or with the process. Each
// case runs in a child process that loads the shipped libGantry.so as a host would.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Common/OpenGLHelpers/GLFunctions.h"
#include "HostContext.h"
#include "ResourcesFixture.h"

using namespace resources_test;

namespace {

enum class Unload { ByDlclose, ByProcessExit };

// Loads the library, leaves a context in use (or released) with objects handed out and
// idle, and unloads. Exit code 0 means every step held.
void RunHostAndUnload(Unload how, bool releaseContext) {
    const char* dir = std::getenv("GANTRY_TEST_BINARY_DIR");
    if (!dir) std::_Exit(10);
    void* library = dlopen((std::string(dir) + "/libGantry.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) std::_Exit(11);
    using Getter = IResourceManagerGL* (*)();
    Getter get = reinterpret_cast<Getter>(dlsym(library, "GetResourceManagerGL"));
    if (!get) std::_Exit(12);

    HostContext host;
    if (!host.Valid() || !host.MakeCurrent()) std::_Exit(13);
    auto* manager = static_cast<IResourceManagerGLCreateTextureEx*>(get());
    IGLContext* context = manager->GetSharedContext(GLContext{host.Get()});
    if (!context) std::_Exit(14);
    TextureParams held =
        manager->CreateTexture(context, "held", 64, 64, PF_BGRA8, nullptr, 0, false, false, nullptr);
    TextureParams idle =
        manager->CreateTexture(context, "idle", 32, 32, PF_BGRA8, nullptr, 0, false, false, nullptr);
    IGLShader* shader = manager->CreateShader(context, kVertexShader, kFragmentShader, nullptr, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, nullptr, 0);
    if (!held.pTexture || !idle.pTexture || !shader) std::_Exit(15);
    manager->FreeTexture(idle);
    manager->LockByContext(*context->Context());
    if (releaseContext) manager->ReleaseSharedContext(context);

    if (how == Unload::ByDlclose) {
        if (dlclose(library) != 0) std::_Exit(16);
        // The host's context still works after the library has gone.
        if (!host.MakeCurrent()) std::_Exit(17);
        GLuint name = 0;
        gl.GenTextures(1, &name);
        gl.BindTexture(GL_TEXTURE_2D, name);
        if (!gl.IsTexture(name)) std::_Exit(18);
    }
    std::exit(0); // static destruction of everything still loaded
}

class UnloadTest : public ::testing::TestWithParam<std::pair<Unload, bool>> {};

TEST_P(UnloadTest, LiveContextsAndObjectsNeverCrashTheUnload) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunHostAndUnload(GetParam().first, GetParam().second), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Unloads, UnloadTest,
                         ::testing::Values(std::make_pair(Unload::ByDlclose, false),
                                           std::make_pair(Unload::ByDlclose, true),
                                           std::make_pair(Unload::ByProcessExit, false),
                                           std::make_pair(Unload::ByProcessExit, true)),
                         [](const ::testing::TestParamInfo<std::pair<Unload, bool>>& test) {
                             return std::string(test.param.first == Unload::ByDlclose ? "Dlclose"
                                                                                      : "ProcessExit") +
                                    (test.param.second ? "ContextReleased" : "ContextInUse");
                         });

} // namespace
