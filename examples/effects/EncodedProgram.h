// A shader program built from texts encoded at build time by gantry-encode-shader. The
// manager decodes them, compiles once and hands the same program out again for the same
// texts, so an effect asks for its program on every frame and gives it back afterwards.
#ifndef GANTRY_EXAMPLES_ENCODEDPROGRAM_H
#define GANTRY_EXAMPLES_ENCODEDPROGRAM_H

#include <Gantry/Gantry.h>

// One encoded stage text with the numbers the encoder printed for it.
struct EncodedText {
    const char* text;
    int length;
    int decodedLength;
    long long check;
};

// The program of the two texts from the manager, null when it cannot be built. Give it
// back with manager->FreeShader.
IGLShader* CreateEncodedProgram(IResourceManagerGL* manager, IGLContext* context, const EncodedText& vertex,
                                const EncodedText& fragment);

#endif
