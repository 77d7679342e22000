// Why an author's shader does not build: the host compiles and links the texts itself
// with GL, in the context current on this thread, and returns GL's own log with every
// position rewritten as FILE:LINE:COLUMN. Used only after CreateShader has refused the
// texts, so a working shader costs nothing here.
#pragma once

#include <string>

// The plain texts of both stages. Empty when GL compiles and links them (the library
// refused for another reason).
std::string DiagnoseShader(const std::string& vertexText, const std::string& fragmentText,
                           const std::string& fragmentName);

// GL's log with positions as compilers print them: Mesa's "0:12(5): error: ..." becomes
// "name:12:5: error: ...", the "0(12) : error ..." form "name:12: error ...".
std::string RewriteLogPositions(const std::string& log, const std::string& name);
