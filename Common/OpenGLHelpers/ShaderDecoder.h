// Decodes shader source texts that effects hand over in the library's encoded form
// (see ShaderCodec.h for the format). Stateless: any thread may use any instance.
#pragma once

class ShaderDecoder {
public:
    // Turns one encoded text (source, length bytes; only whole 4-byte cells count) back
    // into plain text. Returns a buffer the caller frees with delete[], holding as many
    // bytes as the encoded text has cells, or null when the text is rejected.
    // outLength is 0 when the text is not a square grid (also for a negative length or a
    // null source), else decodedLength, also when the check value does not match.
    // decodedLength is not checked against the buffer's size: use at most length / 4 bytes.
    char* DoDecode(const char* source, int length, int decodedLength, long long checkValue, int& outLength);
};
