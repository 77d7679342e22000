// ShowGLErrors on a real context: one GL error read, printed with the utility
// library's text, or with its code where that library has no text.
#include "Common/Logging/DynamicLog.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

#include "LoggingTestSupport.h"

#include <GLInterposer.h>
#include <GLQueries.h>
#include <HostContextFixture.h>

#include <gtest/gtest.h>

namespace {

class ShowGLErrorsTest : public HostContextFixture {
protected:
    void SetUp() override {
        HostContextFixture::SetUp();
        ASSERT_TRUE(LoadGLFunctions());
        DrainErrors();
    }
};

// Guards the printed text per code, a code GLU cannot name (no null %s), and that only
// one error is read per call.
TEST_F(ShowGLErrorsTest, PrintsOneErrorPerCall) {
    const struct {
        GLenum injected;
        const char* printed;
    } cases[] = {
        {GL_NO_ERROR, ""},
        {GL_OUT_OF_MEMORY, "OpenGL Error: out of memory\n"},
        {GL_INVALID_OPERATION, "OpenGL Error: invalid operation\n"},
        {0x1234, "OpenGL Error: unknown error 0x1234\n"},
    };
    for (const auto& c : cases) {
        GLInterposer interposer;
        if (c.injected != GL_NO_ERROR) interposer.InjectError(c.injected, 2);
        logging_test::CapturedDescriptor out(1);
        ShowGLErrors();
        EXPECT_EQ(out.Finish(), c.printed) << std::hex << c.injected;
        EXPECT_EQ(interposer.Calls("glGetError"), 1u);
    }
}

// Guards that the error comes from GL itself: a bad target raised by the driver.
TEST_F(ShowGLErrorsTest, PrintsAnErrorRaisedByGL) {
    gl.BindTexture(0x1234, 1);
    logging_test::CapturedDescriptor out(1);
    ShowGLErrors();
    EXPECT_EQ(out.Finish(), "OpenGL Error: invalid enumerant\n");
}

} // namespace
