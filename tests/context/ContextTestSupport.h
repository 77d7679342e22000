// Shared pieces of the context-layer tests: wrappers that carry GL names made by the test.
// The holder fixture, the log capture, GL's integer answers and a program of the test's own
// come from tests/support.
#ifndef GANTRY_TESTS_CONTEXT_CONTEXTTESTSUPPORT_H
#define GANTRY_TESTS_CONTEXT_CONTEXTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "GLQueries.h"
#include "HolderFixture.h"
#include "LogCapture.h"
#include "TestProgram.h"

namespace context_test {

// Wrappers that name GL objects the test made itself, so that the holder's shadow is
// tested on its own, independent of how the wrappers create their objects.
template <typename Wrapper> class Named : public Wrapper {
public:
    explicit Named(unsigned int name) { this->nID = name; }
    // A new GL name for the same wrapper, as a wrapper initialised again takes one.
    void Rename(unsigned int name) { this->nID = name; }
    ~Named() override { this->nID = 0; }
};
using NamedBuffer = Named<GLBuffer>;
using NamedShader = Named<GLShader>;
using NamedFramebuffer = Named<GLFrameBufferObject>;
using NamedQuery = Named<GLQueryObject>;

} // namespace context_test

#endif
