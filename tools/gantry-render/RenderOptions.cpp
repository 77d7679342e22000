#include "RenderOptions.h"

#include "EffectCatalog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

const int kMaxFrames = 100000;
const int kMinSide = 16;
const int kMaxSide = 8192;

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// A whole decimal number in [low, high], nothing else in the text.
bool ParseInt(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseEffects(const std::string& text, std::vector<std::string>& effects, std::string& error) {
    const std::vector<std::string> known = KnownEffectNames();
    effects.clear();
    std::stringstream stream(text);
    std::string name;
    while (std::getline(stream, name, ',')) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            error = "unknown effect '" + name + "' (known: " + Join(known, ", ") + ")";
            return false;
        }
        effects.push_back(name);
    }
    if (effects.empty() || text.back() == ',') {
        error = "--effects needs a comma-separated list of effects (known: " + Join(known, ", ") + ")";
        return false;
    }
    return true;
}

bool ParseFormat(const std::string& text, RenderOptions& options, std::string& error) {
    static const struct {
        const char* name;
        PixelFormat format;
    } kFormats[] = {{"bgra8", PF_BGRA8}, {"bgra16", PF_BGRA16}, {"bgra32f", PF_BGRA32F}};
    for (const auto& entry : kFormats)
        if (text == entry.name) {
            options.format = entry.format;
            options.formatName = entry.name;
            return true;
        }
    error = "unknown format '" + text + "' (known: bgra8, bgra16, bgra32f)";
    return false;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    return x != std::string::npos && ParseInt(text.substr(0, x), kMinSide, kMaxSide, width) &&
           ParseInt(text.substr(x + 1), kMinSide, kMaxSide, height);
}

} // namespace

std::string RenderUsage() {
    return "usage: gantry-render [options]\n"
           "Renders a chain of sample effects through libGantry.so on a PNG image or on a\n"
           "built-in test pattern, and writes the last frame as PNG.\n"
           "\n"
           "  --effects LIST     chain of effects, comma-separated: blur, grade, card\n"
           "                     (default blur,grade,card)\n"
           "  --frames N         frames to render, each with its own animation step (default 60)\n"
           "  --input FILE       PNG to process, 8 or 16 bits per channel (default: test pattern)\n"
           "  --output DIR       folder for the PNG files written (default build/demo)\n"
           "  --size WxH         size of the test pattern (default 1920x1080)\n"
           "  --format F         texture format: bgra8, bgra16 or bgra32f (default bgra8);\n"
           "                     the float formats write 16-bit PNG\n"
           "  --external         render in the program's own GL context (external-context\n"
           "                     protocol) instead of a context shared with it\n"
           "  --planes           write the red, green, blue and alpha channels as separate\n"
           "                     grey images (bgra8 and bgra32f)\n"
           "  --library PATH     the library to load (default: libGantry.so beside the program)\n"
           "  --help             this text\n";
}

ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return ParseResult::Help;
        if (arg == "--external") {
            options.external = true;
            continue;
        }
        if (arg == "--planes") {
            options.planes = true;
            continue;
        }
        static const char* const kWithValue[] = {"--effects", "--frames", "--input",  "--output",
                                                 "--size",    "--format", "--library"};
        if (std::find(std::begin(kWithValue), std::end(kWithValue), arg) == std::end(kWithValue)) {
            error = "unknown option '" + arg + "' (see --help)";
            return ParseResult::Error;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value (see --help)";
            return ParseResult::Error;
        }
        const std::string value = argv[++i];
        if (arg == "--effects") {
            if (!ParseEffects(value, options.effects, error)) return ParseResult::Error;
        } else if (arg == "--frames") {
            if (!ParseInt(value, 1, kMaxFrames, options.frames)) {
                error = "--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", not '" +
                        value + "'";
                return ParseResult::Error;
            }
        } else if (arg == "--input") {
            options.input = value;
        } else if (arg == "--output") {
            options.output = value;
        } else if (arg == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                error = "--size needs WIDTHxHEIGHT with sides from " + std::to_string(kMinSide) + " to " +
                        std::to_string(kMaxSide) + ", not '" + value + "'";
                return ParseResult::Error;
            }
            options.sizeGiven = true;
        } else if (arg == "--format") {
            if (!ParseFormat(value, options, error)) return ParseResult::Error;
        } else {
            options.library = value;
        }
    }
    if (options.sizeGiven && !options.input.empty()) {
        error = "--size sets the size of the test pattern and cannot be used with --input";
        return ParseResult::Error;
    }
    if (options.planes && options.format == PF_BGRA16) {
        error = "--planes reads bgra8 or bgra32f textures; use one of them with --planes";
        return ParseResult::Error;
    }
    if (options.output.empty()) {
        error = "--output needs a folder name";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}
