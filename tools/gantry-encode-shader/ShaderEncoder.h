// Encodes plain shader texts into the form the library's ShaderDecoder reads back (the
// format is described in Common/OpenGLHelpers/ShaderCodec.h). Used by the
// gantry-encode-shader tool and by the tests that check encoder and decoder agree.
#pragma once

#include <cstddef>
#include <string>

struct EncodedShader {
    std::string text;         // encoded bytes, any values, 4 per grid cell
    int length = 0;           // bytes in text
    int decodedLength = 0;    // bytes of plain text inside the decoded buffer
    long long checkValue = 0; // check value of text, passed along with it
};

// The longest plain text whose encoded form still has a length that fits an int.
size_t MaxPlainShaderLength();

// Encodes length bytes of plain (which may hold any byte, NUL included). The grid is the
// smallest square that holds the text, padded with blanks, so the decoded buffer holds
// the text and possibly some blanks after it. False, out untouched, when the text is
// longer than MaxPlainShaderLength() or plain is null with a non-zero length.
bool EncodeShader(const char* plain, size_t length, EncodedShader& out);
