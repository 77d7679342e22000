// gantry-render's run: reads or makes the input, loads the library, makes the host's
// context, renders the frames and writes the last one. Messages go to standard error,
// the summary to standard output.
#pragma once

#include "RenderOptions.h"

#include <string>

class RenderApp {
public:
    enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

    explicit RenderApp(const RenderOptions& runOptions) : options(runOptions) {}
    // The process's exit status.
    int Run();

    // The base name of the files of the last frame: the chain joined by '-' and the frame
    // number, "blur-grade-card-0059".
    static std::string OutputBaseName(const RenderOptions& options);

private:
    int Fail(const std::string& message) const;

    const RenderOptions& options;
};
