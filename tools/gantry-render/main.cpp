// gantry-render: the sample host. It makes its own GL context with the platform library,
// loads libGantry.so at run time, takes the resource manager and renders a chain of the
// sample effects on a PNG or on the built-in test pattern. See --help.
#include "RenderApp.h"
#include "RenderOptions.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    switch (ParseRenderOptions(argc, argv, options, error)) {
    case ParseResult::Help:
        std::fputs(RenderUsage().c_str(), stdout);
        return RenderApp::kSuccess;
    case ParseResult::Version:
        std::printf("gantry-render %s\n", GANTRY_VERSION);
        return RenderApp::kSuccess;
    case ParseResult::Error:
        std::fprintf(stderr, "gantry-render: %s\n", error.c_str());
        return RenderApp::kUsage;
    case ParseResult::Run:
        break;
    }
    try {
        return RenderApp(options).Run();
    } catch (const std::exception& e) {
        // Out of memory for a large image, mostly; reported, not a crash.
        std::fprintf(stderr, "gantry-render: %s\n", e.what());
        return RenderApp::kFailure;
    }
}
