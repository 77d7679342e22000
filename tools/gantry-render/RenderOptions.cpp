/*
 * Turns the command line into RenderOptions, or into a one-line error, before any other work
 * starts. CommandLine::Parse splits the arguments and calls back for each option, where small
 * parsers check that value alone. Rules that involve several options wait until everything has
 * been read, so the order of the options on the command line does not affect them. The caller's
 * options supply the defaults, and fields that no option touches keep them.
 */
#include "RenderOptions.h"

#include "CommandLine.h"
#include "EffectCatalog.h"

#include <algorithm>

// RenderApp recognises shader items and cuts off the file name by this same string, so both sides
// follow a change here.
const char* const kShaderEffectPrefix = "shader:";

namespace {

// These limits serve the checks and the error messages, but the usage text repeats them as plain
// digits and has to be changed along with them.
const int kMaxFrames = 100000;
const int kMinSide = 16;
const int kMaxSide = 8192;

// The separator goes before each item except the first, so an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// value is left alone when the text is refused. The bounds are ints, so a number within them fits
// the cast.
bool ParseInt(const std::string& text, int low, int high, int& value) {
    long long parsed = 0;
    if (!CommandLine::ParseWholeNumber(text, low, high, parsed)) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool IsShaderItem(const std::string& item) {
    return item.rfind(kShaderEffectPrefix, 0) == 0;
}

// Starts from an empty list, so a second --effects replaces the first instead of adding to it. The
// order is kept and an effect may appear twice. On failure the list holds the items before the bad
// one, and the parse ends in an error.
bool ParseEffects(const std::string& text, std::vector<std::string>& effects, std::string& error) {
    const std::vector<std::string> known = KnownEffectNames();
    const std::string hint = "(known: " + Join(known, ", ") + ", shader:FILE)";
    effects.clear();
    // Commas always separate items here, so a shader file with a comma in its name can only be
    // given through --shader, which is not split.
    for (const std::string& item : CommandLine::SplitList(text, ',')) {
        if (item.empty()) {
            error = "--effects needs a comma-separated list of effects without empty items " + hint;
            return false;
        }
        // Shader items are tested first because they are not among the known names. Whether the
        // file exists is found out later, when RenderApp loads it.
        if (IsShaderItem(item)) {
            // Refuses the bare prefix with nothing after it.
            if (item.size() == std::string(kShaderEffectPrefix).size()) {
                error = "'shader:' needs a file name (shader:FILE)";
                return false;
            }
        } else if (std::find(known.begin(), known.end(), item) == known.end()) {
            error = "unknown effect '" + item + "' " + hint;
            return false;
        }
        effects.push_back(item);
    }
    return true;
}

// Sets the format and its name together, so that the summary printed at the end agrees with what
// was rendered. The match is exact, capitals included, and an unknown name changes neither field.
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

// Splits at the first small x: "1920x1080" gives 1920 and 1080, while "1920X1080" is refused. The
// width may already be stored when the height turns out wrong; the caller then reports an error,
// so the half-set size is not used.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    return x != std::string::npos && ParseInt(text.substr(0, x), kMinSide, kMaxSide, width) &&
           ParseInt(text.substr(x + 1), kMinSide, kMaxSide, height);
}

// Only the first equals sign separates, so the value may contain more of them. "uTint = 1,0,0"
// gives the name "uTint" and the value "1,0,0".
bool ParseSetting(const std::string& text, std::vector<UniformSetting>& settings, std::string& error) {
    const size_t equals = text.find('=');
    // Without an equals sign, substr takes the whole text, which is well defined, and the test
    // below refuses it.
    const std::string name = CommandLine::Trim(text.substr(0, equals));
    if (equals == std::string::npos || name.empty()) {
        error = "--set needs NAME=VALUE, not '" + text + "'";
        return false;
    }
    // Settings are added in command-line order, with no check for a repeated name or an empty
    // value.
    settings.push_back({name, CommandLine::Trim(text.substr(equals + 1))});
    return true;
}

} // namespace

// One literal holds the whole text. Option names, ranges and defaults are written out by hand, so
// a change to the option table, the limits or the defaults needs a matching change here.
std::string RenderUsage() {
    return "usage: gantry-render [options]\n"
           "Renders a chain of effects through libGantry.so on a PNG image or on a built-in\n"
           "test pattern, frame by frame, and writes the last frame as PNG.\n"
           "\n"
           "  --effects LIST     the chain, comma-separated, run in that order: blur, grade,\n"
           "                     card, or shader:FILE for a GLSL fragment shader of your own\n"
           "                     (default blur,grade,card)\n"
           "  --shader FILE      adds shader:FILE to the chain (alone, it is the whole chain)\n"
           "  --set NAME=VALUE   sets a uniform of the shader effects on every frame; numbers\n"
           "                     separated by commas (3 for a vec3, 16 for a mat4, column by\n"
           "                     column), whole numbers for int and ivec, a PNG file for a sampler2D;\n"
           "                     NAME may be an array element, uWeights[2]; repeatable\n"
           "  --frames N         frames to render, 1 to 100000 (default 60); frame f renders at\n"
           "                     animation phase f / N\n"
           "  --input FILE       PNG to process, 8 or 16 bits per channel, sides up to 8192\n"
           "                     (default: the test pattern)\n"
           "  --output DIR       folder for the PNG files, made when missing (default\n"
           "                     build/demo, relative to the working folder)\n"
           "  --size WxH         size of the test pattern, sides 16 to 8192 (default 1920x1080)\n"
           "  --format F         texture format: bgra8, bgra16 or bgra32f (default bgra8);\n"
           "                     bgra8 writes 8-bit PNG, the float formats 16-bit PNG\n"
           "  --external         render in the program's own GL context (external-context\n"
           "                     protocol) instead of a context shared with it\n"
           "  --planes           write the red, green, blue and alpha channels as separate\n"
           "                     grey images (bgra8 and bgra32f)\n"
           "  --library PATH     the library to load (default: libGantry.so beside the program)\n"
           "  --help             this text\n"
           "  --version          the version\n"
           "\n"
           "Options may also be given as --option=value; list items may have blanks around\n"
           "them.\n"
           "\n"
           "A shader effect: FILE is a GLSL fragment shader (any #version that links with\n"
           "the host's #version 120 vertex stage) or, ending in .enc, the encoded form that\n"
           "gantry-encode-shader writes without --header. It gets\n"
           "  uniform sampler2D uSource;  the image (the input or the previous effect's result)\n"
           "  uniform vec2 uSize;         its size in pixels\n"
           "  uniform float uPhase;       the animation phase, from 0 up to 1\n"
           "  varying vec2 vTexCoord;     (0,0) at the first pixel of the top row (\"in\" from 130 on)\n"
           "and writes gl_FragColor into a texture of the image's size and format. Every\n"
           "other sampler needs an image: --set NAME=FILE.png.\n"
           "\n"
           "Output: <chain>-<frame>.png in the output folder, the chain's names joined by '-'\n"
           "(a shader effect by its file name without extension), e.g. blur-grade-card-0059.png;\n"
           "with --planes <chain>-<frame>-red.png, -green, -blue and -alpha.\n"
           "\n"
           "Exit status: 0 done; 1 a run that failed (an input that cannot be read, an\n"
           "output folder that cannot be made or written, a library that cannot be loaded,\n"
           "no GL context, a shader that does not compile); 2 a wrong command line.\n";
}

// Works in two stages: the callback checks each value by itself, then the code after Parse settles
// the result and checks the combinations. Except with ParseResult::Run, options may be partly
// filled and should not be used for rendering.
ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    // The callback's index is matched against these names, so they must stand in the same order as
    // the rows of table. kSet is 2 because "set" is the third row; a new option needs its place in
    // both.
    enum {
        kEffects,
        kShader,
        kSet,
        kFrames,
        kInput,
        kOutput,
        kSize,
        kFormat,
        kExternal,
        kPlanes,
        kLibrary,
        kHelp,
        kVersion
    };
    // The second field is true for options that take a value, and the third is a one-letter form,
    // which only help has.
    const std::vector<CommandLine::Option> table = {
        {"effects", true, 0},   {"shader", true, 0},  {"set", true, 0},     {"frames", true, 0},
        {"input", true, 0},     {"output", true, 0},  {"size", true, 0},    {"format", true, 0},
        {"external", false, 0}, {"planes", false, 0}, {"library", true, 0}, {"help", false, 'h'},
        {"version", false, 0}};
    bool help = false, version = false, effectsGiven = false;
    std::vector<std::string> shaders;
    std::vector<std::string> operands;
    // The callback answers true when it accepts a value; otherwise it returns false with the
    // reason in message.
    const bool parsed = CommandLine::Parse(
        argc, argv, table,
        [&](size_t index, const std::string& value, std::string& message) {
            switch (index) {
            case kEffects:
                // Remembered separately because the list alone cannot show whether it was typed or
                // is the default chain.
                effectsGiven = true;
                return ParseEffects(value, options.effects, message);
            case kShader:
                if (value.empty()) {
                    message = "--shader needs a file name";
                    return false;
                }
                // Collected apart from the chain, since a later --effects would otherwise clear it
                // away. Several --shader options keep their order.
                shaders.push_back(kShaderEffectPrefix + value);
                return true;
            case kSet:
                return ParseSetting(value, options.settings, message);
            case kFrames:
                if (ParseInt(value, 1, kMaxFrames, options.frames)) return true;
                message = "--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) +
                          ", not '" + value + "'";
                return false;
            case kInput:
                options.input = value;
                return true;
            case kOutput:
                options.output = value;
                return true;
            case kSize:
                // Noted as a flag because a size equal to the default would look the same as no
                // --size at all.
                options.sizeGiven = true;
                if (ParseSize(value, options.width, options.height)) return true;
                message = "--size needs WIDTHxHEIGHT with sides from " + std::to_string(kMinSide) + " to " +
                          std::to_string(kMaxSide) + ", not '" + value + "'";
                return false;
            case kFormat:
                return ParseFormat(value, options, message);
            case kExternal:
                options.external = true;
                return true;
            case kPlanes:
                options.planes = true;
                return true;
            case kLibrary:
                options.library = value;
                return true;
            case kHelp:
                help = true;
                return true;
            case kVersion:
                version = true;
                return true;
            }
            // Reached only for an index without a case above.
            return false;
        },
        operands, error);
    // A command line that does not parse is an error even if it also asks for help. After that,
    // help wins over version, and both come before the checks below, so --help works together with
    // options that would conflict in a run.
    if (!parsed) return ParseResult::Error;
    if (help) return ParseResult::Help;
    if (version) return ParseResult::Version;
    if (!operands.empty()) {
        error = "unexpected argument '" + operands[0] + "' (options start with --; see --help)";
        return ParseResult::Error;
    }
    // With --shader a.frag alone, the default chain is cleared and the result is shader:a.frag.
    // With --effects blur given as well, in either order, the result is blur followed by
    // shader:a.frag.
    if (!shaders.empty()) {
        if (!effectsGiven) options.effects.clear();
        options.effects.insert(options.effects.end(), shaders.begin(), shaders.end());
    }
    // Has to follow the merge above, or a shader given only through --shader would not be counted.
    if (!options.settings.empty() &&
        std::none_of(options.effects.begin(), options.effects.end(), IsShaderItem)) {
        error = "--set gives uniforms to shader effects, and the chain has none";
        return ParseResult::Error;
    }
    // Refused even when the given size equals the image's own, since an input file brings its own
    // width and height.
    if (options.sizeGiven && !options.input.empty()) {
        error = "--size sets the size of the test pattern and cannot be used with --input";
        return ParseResult::Error;
    }
    // UnpackPlane knows planes of bytes and of floats only and would read half floats as bytes.
    if (options.planes && options.format == PF_BGRA16) {
        error = "--planes reads bgra8 or bgra32f textures; use one of them with --planes";
        return ParseResult::Error;
    }
    // The usual way here is an explicit empty value, as in --output=, which replaces the default
    // folder.
    if (options.output.empty()) {
        error = "--output needs a folder name";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}
