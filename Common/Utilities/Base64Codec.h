// Base64Codec: binary values as stored in the preference-file registry. The standard alphabet
// with "=" padding, broken into lines of 64 characters, every line (the last one included)
// followed by CR LF. Decoding skips every character outside the alphabet, so line breaks,
// padding and stray white space are all ignored.
#ifndef GANTRY_UTILITIES_BASE64CODEC_H
#define GANTRY_UTILITIES_BASE64CODEC_H

#include "Common/Utilities/ZoMemoryBuffer.h"
#include "Common/Utilities/ZoString.h"

class Base64Codec {
public:
    static constexpr size_t kLineLength = 64;

    // An empty buffer gives an empty text. False, with `text` empty, when memory runs out.
    static bool Encode(const ZoMemoryBuffer& bytes, ZoString& text);
    static ZoMemoryBuffer Decode(const ZoString& text);
};

#endif
