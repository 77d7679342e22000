// The command line of gantry-render.
#pragma once

#include <Gantry/Records.h>

#include <string>
#include <vector>

// One --set NAME=VALUE: a uniform of the chain's shader effects.
struct UniformSetting {
    std::string name;
    std::string value;
};

struct RenderOptions {
    // The chain, in order: "blur", "grade", "card", or "shader:FILE" for an author's
    // fragment shader.
    std::vector<std::string> effects{"blur", "grade", "card"};
    std::vector<UniformSetting> settings;
    int frames = 60;
    std::string input;                 // empty: the built-in test pattern
    std::string output = "build/demo"; // relative to the working folder
    int width = 1920;                  // of the test pattern
    int height = 1080;
    bool sizeGiven = false;
    PixelFormat format = PF_BGRA8;
    std::string formatName = "bgra8";
    bool external = false;
    bool planes = false;
    std::string library; // empty: libGantry.so beside the program
};

enum class ParseResult { Run, Help, Version, Error };

// The prefix of a chain item naming a shader file: "shader:ripple.frag".
extern const char* const kShaderEffectPrefix;

// Fills options from argv. On Error, error holds one line saying what is wrong.
ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The text of --help.
std::string RenderUsage();
