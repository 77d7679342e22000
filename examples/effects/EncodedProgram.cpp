/*
 * Requests a program for two encoded texts and hands an invalid one back to the manager, so
 * callers need only test for null.
 */
#include "EncodedProgram.h"

IGLShader* CreateEncodedProgram(IResourceManagerGL* manager, IGLContext* context, const EncodedText& vertex,
                                const EncodedText& fragment) {
    IGLShader* shader = manager->CreateShader(
        context, vertex.text, fragment.text, 0, vertex.length, fragment.length, 0, vertex.decodedLength,
        fragment.decodedLength, 0, vertex.check, fragment.check, 0, 0, 0);
    if (shader && !shader->isValid()) {
        manager->FreeShader(shader);
        return 0;
    }
    return shader;
}
