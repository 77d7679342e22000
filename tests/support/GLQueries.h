// GL's own answers, read straight from GL (not through the holder), for tests that check
// what state an operation left behind, and its error queue emptied.
#ifndef GANTRY_TESTS_SUPPORT_GLQUERIES_H
#define GANTRY_TESTS_SUPPORT_GLQUERIES_H

#include "Common/OpenGLHelpers/GLFunctions.h"

// GL's answer for pname; -1 where GL writes nothing, so that a query GL refused cannot pass
// for a binding of 0.
inline GLint GLInteger(GLenum pname) {
    GLint value = -1;
    gl.GetIntegerv(pname, &value);
    return value;
}

// What GL has attached at one attachment point of the framebuffer bound on `target`: the
// object's name and its type (GL_TEXTURE, GL_RENDERBUFFER_EXT, GL_NONE); -1 where GL writes
// nothing.
inline GLint AttachmentParameter(GLenum target, GLenum attachment, GLenum pname) {
    GLint value = -1;
    gl.GetFramebufferAttachmentParameterivEXT(target, attachment, pname, &value);
    return value;
}
inline GLint AttachedObjectName(GLenum target, GLenum attachment) {
    return AttachmentParameter(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT);
}
inline GLint AttachedObjectType(GLenum target, GLenum attachment) {
    return AttachmentParameter(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT);
}

// Drains GL's own error queue (and anything injected ahead of it); the number of errors read,
// at most 100, so that an error injected for ever cannot hold the test.
inline int DrainErrors() {
    int count = 0;
    while (gl.GetError() != GL_NO_ERROR && count < 100)
        ++count;
    return count;
}

#endif
