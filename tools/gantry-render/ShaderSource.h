// The text of an author's shader file as CreateShader takes it: plain GLSL, or the
// encoded form that gantry-encode-shader writes without --header (a file ending in .enc).
#pragma once

#include <string>

struct ShaderSource {
    std::string path;
    std::string text; // the file's bytes
    bool encoded = false;
    int decodedLength = 0; // 0 for plain text
    long long check = 0;   // check value of an encoded text
};

// The GLSL inside an encoded text (text, length, decoded length as CreateShader takes
// them); a plain text as it is.
std::string PlainText(const char* text, int length, int decodedLength);
inline std::string PlainText(const ShaderSource& source) {
    return PlainText(source.text.data(), static_cast<int>(source.text.size()), source.decodedLength);
}

// Reads path. False, with error set ("No such file or directory", "is empty", "is not
// in the encoder's form"), when it cannot be used.
bool ReadShaderSource(const std::string& path, ShaderSource& source, std::string& error);
