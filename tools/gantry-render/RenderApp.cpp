/*
 * Carries out one run from the parsed options to the exit status. Run does the cheap checks first
 * (input image, shader files, output folder) and only then loads the library and creates the GL
 * context. The same packed input goes into every frame, and each frame's readback uses the same
 * object, so the last frame is what WriteFrame gets. Teardown has a fixed order on the way to the
 * output: session, then manager, with the host context still alive. Failures are reported through
 * Fail, whose result Run returns.
 */
#include "RenderApp.h"

#include "EffectCatalog.h"
#include "FrameTimes.h"
#include "GantryLibrary.h"
#include "HostGLContext.h"
#include "OutputFolder.h"
#include "PixelPacking.h"
#include "PngFile.h"
#include "RenderSession.h"
#include "ShaderFileEffect.h"
#include "TestPattern.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// The position is also the index into FrameReadback's planes, so the order must match theirs.
const char* const kChannelNames[4] = {"red", "green", "blue", "alpha"};

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// One progress line, rewritten in place, when standard error is a terminal.
class Progress {
public:
    // Asked once at the start; with standard error sent to a file or pipe, both methods print
    // nothing.
    Progress() : bShown(isatty(STDERR_FILENO) == 1) {}
    void Frame(int done, int total, double milliseconds) {
        if (!bShown) return;
        std::fprintf(stderr, "\r  frame %d/%d  %7.1f ms", done, total, milliseconds);
        std::fflush(stderr);
    }
    void Finish() {
        // Overwrites the line with 40 blanks and returns to its start, so the next message begins
        // on an empty line.
        if (bShown) std::fprintf(stderr, "\r%40s\r", "");
    }

private:
    bool bShown;
};

// A path enters written only after its file is complete. On failure the caller can therefore tell
// from the list whether earlier files of the same frame exist.
bool WriteFrame(const RenderOptions& options, const FrameReadback& frame, int width, int height,
                const std::string& base, std::vector<std::string>& written, std::string& error) {
    const int depth = PixelPacking::PngBitDepth(options.format);
    if (!options.planes) {
        const std::string path = base + ".png";
        const RgbaImage image = PixelPacking::Unpack(frame.pixels.data(), width, height, options.format);
        if (!PngFile::Write(path, image, depth, error)) {
            error = "cannot write " + path + ": " + error;
            return false;
        }
        written.push_back(path);
        return true;
    }
    for (int c = 0; c < 4; ++c) {
        const std::string path = base + "-" + kChannelNames[c] + ".png";
        const std::vector<uint16_t> samples =
            PixelPacking::UnpackPlane(frame.planes[c].data(), width, height, options.format);
        if (!PngFile::WriteGrey(path, width, height, samples.data(), depth, error)) {
            error = "cannot write " + path + ": " + error;
            return false;
        }
        written.push_back(path);
    }
    return true;
}

bool IsShaderItem(const std::string& item) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    return item.rfind(kShaderEffectPrefix, 0) == 0;
}

// "blur" as it is; "shader:dir/ripple.frag" by its file name without extension.
std::string ItemName(const std::string& item) {
    if (!IsShaderItem(item)) return item;
    std::filesystem::path file(item.substr(std::string(kShaderEffectPrefix).size()));
    // Drops the outer extension first: "ripple.frag.enc" becomes "ripple.frag" here and "ripple"
    // below.
    if (file.extension() == ".enc") file = file.stem();
    return file.stem().string();
}

} // namespace

std::string RenderApp::OutputBaseName(const RenderOptions& options) {
    char frame[16];
    // Frames count from 0, so 60 frames give "0059". Four digits are a minimum: 100000 frames give
    // "99999".
    std::snprintf(frame, sizeof frame, "%04d", options.frames - 1);
    std::vector<std::string> names;
    for (const std::string& item : options.effects)
        names.push_back(ItemName(item));
    return Join(names, "-") + "-" + frame;
}

// Trailing newlines are cut because the format adds its own. Returning the status lets a caller
// report and leave in one statement.
int RenderApp::Fail(const std::string& message) const {
    std::string text = message;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::fprintf(stderr, "gantry-render: %s\n", text.c_str());
    return kFailure;
}

int RenderApp::Run() {
    std::string error;

    // The input first: a wrong file name should not wait for GL.
    RgbaImage image;
    if (options.input.empty()) {
        image = TestPattern::Make(options.width, options.height);
    } else {
        int bitDepth = 0;
        if (!PngFile::Read(options.input, image, bitDepth, error))
            return Fail("cannot read the input file " + options.input + ": " + error);
    }

    // The shader files next: they too are read before any GL work.
    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<Effect*> chain;
    // Counted before the loop because each Load is told whether its shader is the only one in the
    // chain.
    const long shaderCount = std::count_if(options.effects.begin(), options.effects.end(), IsShaderItem);
    for (const std::string& item : options.effects) {
        if (IsShaderItem(item)) {
            auto effect = std::make_unique<ShaderFileEffect>();
            if (!effect->Load(item.substr(std::string(kShaderEffectPrefix).size()), options.settings,
                              shaderCount == 1, error))
                return Fail(error);
            effects.push_back(std::move(effect));
        } else {
            effects.emplace_back(CreateEffect(item));
        }
        // chain borrows what effects owns, in the same order. The pointers stay valid while
        // effects grows, since only the owning pointers move, not the effects.
        chain.push_back(effects.back().get());
    }

    // Made and checked writable before rendering; taken away again when the run fails
    // before it writes.
    OutputFolder folder;
    if (!folder.Prepare(options.output, error)) return Fail(error);

    GantryLibrary library;
    if (!library.Load(options.library.empty() ? GantryLibrary::DefaultPath() : options.library, error))
        return Fail(error);
    HostGLContext host;
    if (!host.Create(error)) return Fail(error);

    FramePixels input;
    // Packed once, outside the timed loop, as the input is the same for all frames.
    input.pixels = PixelPacking::Pack(image, options.format);
    input.width = image.width;
    input.height = image.height;
    input.format = options.format;

    const RenderSession::Mode mode =
        options.external ? RenderSession::Mode::External : RenderSession::Mode::Shared;
    FrameTimes times;
    FrameReadback last;
    bool rendered = true;
    {
        // The enclosing block destroys the session before ReleaseManager is called below, while
        // the manager and the host context it was given still exist.
        RenderSession session(library.Manager(), host.Get(), mode, chain);
        if (!session.Begin(error)) return Fail(error);
        Progress progress;
        // The first frame that fails ends the loop.
        for (int f = 0; f < options.frames && rendered; ++f) {
            const auto start = std::chrono::steady_clock::now();
            // The phase starts at 0 and stays below 1: with 60 frames the last one gets 59/60. An
            // animation that repeats at 1 then has no doubled frame.
            rendered = session.RenderFrame(input, static_cast<double>(f) / options.frames, options.planes,
                                           last, error);
            const std::chrono::duration<double, std::milli> elapsed =
                std::chrono::steady_clock::now() - start;
            times.Add(elapsed.count());
            progress.Frame(f + 1, options.frames, elapsed.count());
            // The message counts frames from 0 as the file name does, while the progress line
            // shows f + 1.
            if (!rendered) error = "frame " + std::to_string(f) + ": " + error;
        }
        progress.Finish();
    }
    // The manager frees its pools and contexts while the host context is still current.
    library.ReleaseManager();
    // Tested only here, so that a failed frame also goes through the clearing of the progress line
    // and the release of the manager.
    if (!rendered) return Fail(error);

    std::vector<std::string> written;
    const std::string base = (std::filesystem::path(options.output) / OutputBaseName(options)).string();
    const bool wrote = WriteFrame(options, last, image.width, image.height, base, written, error);
    // Comes before the test of wrote: with --planes the third file may fail after two were
    // written, and the folder then has to stay.
    if (!written.empty()) folder.Keep();
    if (!wrote) return Fail(error);

    std::printf("gantry-render: %d frame%s of %s on %s (%dx%d, %s), %s context\n", options.frames,
                options.frames == 1 ? "" : "s", Join(options.effects, ",").c_str(),
                options.input.empty() ? "the test pattern" : options.input.c_str(), image.width, image.height,
                options.formatName.c_str(), options.external ? "the host's own (external)" : "a shared");
    std::printf("  first frame (cold):    %8.1f ms\n", times.First());
    // A single frame has no later ones to take a median of, so this line is left out.
    if (times.Count() > 1) {
        const double median = times.MedianOfLater();
        // A median of 4 ms prints as 250.0 frames/s; a median of zero prints 0.0 instead of
        // dividing by it.
        std::printf("  later frames (pooled): %8.1f ms median, %.1f frames/s%s\n", median,
                    median > 0 ? 1000.0 / median : 0.0, SpeedComparison(times.First(), median).c_str());
    }
    for (const std::string& path : written)
        std::printf("  wrote %s\n", path.c_str());
    return kSuccess;
}
