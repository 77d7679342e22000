// GL's own answers, read straight from GL (not through the holder), for tests that check
// what state an operation left behind.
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

#endif
