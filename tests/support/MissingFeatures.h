// Features of the GL driver that a test may need and a driver may lack (softpipe offers
// no multisampling: GL_MAX_SAMPLES is 1). A test whose feature is missing checks the
// library's refusal instead, runs what it can without the feature, and then reports the
// feature as skipped: it never passes without saying so.
#ifndef GANTRY_TESTS_SUPPORT_MISSINGFEATURES_H
#define GANTRY_TESTS_SUPPORT_MISSINGFEATURES_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

// GL_MAX_SAMPLES of the context current on the calling thread, read from GL itself (not
// through the library's entry-point table, so interposer counts stay as they are).
inline int ContextMaxSamples() {
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples;
}

// Whether the current context takes multisampled render buffers with `samples` samples.
inline bool HasSamples(int samples) {
    return ContextMaxSamples() >= samples;
}

// Reports the test as skipped for multisampling, after its checks without it have run.
#define GANTRY_SKIP_WITHOUT_SAMPLES(samples)                                                                 \
    GTEST_SKIP() << "needs " << (samples) << "-sample render buffers; the context offers GL_MAX_SAMPLES "     \
                 << ContextMaxSamples()

#endif
