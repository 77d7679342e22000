// The command line of gantry-render.
#pragma once

#include <Gantry/Records.h>

#include <string>
#include <vector>

struct RenderOptions {
    std::vector<std::string> effects{"blur", "grade", "card"};
    int frames = 60;
    std::string input; // empty: the built-in test pattern
    std::string output = "build/demo";
    int width = 1920; // of the test pattern
    int height = 1080;
    bool sizeGiven = false;
    PixelFormat format = PF_BGRA8;
    std::string formatName = "bgra8";
    bool external = false;
    bool planes = false;
    std::string library; // empty: libGantry.so beside the program
};

enum class ParseResult { Run, Help, Error };

// Fills options from argv. On Error, error holds one line saying what is wrong.
ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The text of --help.
std::string RenderUsage();
