// gantry-render's output folder, made ready before any frame renders: created when
// missing and checked as writable by creating a file in it, so that a run never renders
// for nothing. A run that fails before writing takes away again the folders it made.
#pragma once

#include <string>

class OutputFolder {
public:
    ~OutputFolder() { Discard(); }
    // False, with error set to one line, when the folder cannot be made or written.
    bool Prepare(const std::string& path, std::string& error);
    // Files were written: the folder stays.
    void Keep() { sMadeFrom.clear(); }
    // Removes the folders Prepare made, deepest first, as long as they are empty.
    void Discard();

private:
    std::string sPath;
    std::string sMadeFrom; // the outermost folder that Prepare made, empty when none
};
