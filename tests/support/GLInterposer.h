#pragma once
// Test interposer on the library's table of GL entry points. While an instance lives, every
// entry of `gl` points at a hook that counts the call and then forwards it to the real Mesa
// entry point, unless the test asked for something else:
//   - count calls of any entry (by name, "glBindTexture"), or of all entries together;
//   - record the arguments of chosen entries, and optionally keep the call from GL (swallow);
//   - inject glGetError results (once, n times, forever) ahead of GL's own queue;
//   - make the next calls of an entry fail: the call does not reach GL and an error
//     (GL_OUT_OF_MEMORY by default) is queued for glGetError;
//   - change what glGetString answers: hide or add extension names, replace the version;
//   - answer chosen glGetIntegerv parameters with fixed values;
//   - refuse names at ARBHelper::GetProcAddress (run-time entry points that "do not exist").
// One instance at a time; the destructor restores the real table and every override.
// Counting is thread safe; configuration is meant to happen on the test's thread.

#include <GL/gl.h>
#include <cstdint>
#include <string>
#include <vector>

class GLInterposer {
public:
    struct Arg {
        std::uint64_t u = 0; // integers, enumerants and pointers
        double f = 0.0;      // floating-point arguments
    };
    using Call = std::vector<Arg>;

    GLInterposer();
    ~GLInterposer();
    GLInterposer(const GLInterposer&) = delete;
    GLInterposer& operator=(const GLInterposer&) = delete;

    // Calls of one entry ("glBindTexture") since construction or the last ResetCounts.
    std::uint64_t Calls(const std::string& name) const;
    // Calls of every entry together.
    std::uint64_t TotalCalls() const;
    void ResetCounts();

    // Records the arguments of every call of `name`; with swallow, the call never reaches GL.
    void Record(const std::string& name, bool swallow = false);
    std::vector<Call> Recorded(const std::string& name) const;

    // Records every call of every entry, in order, with its arguments, from now until
    // StopSequence; Sequence() hands them out, named as Calls() names them ("glBindTexture").
    struct SequencedCall {
        std::string name;
        Call args;
    };
    void StartSequence();
    void StopSequence();
    std::vector<SequencedCall> Sequence() const;

    // glGetError returns `error` for the next `times` reads (-1: forever) before GL's own.
    void InjectError(GLenum error, int times = 1);
    void ClearInjectedErrors();

    // The next `times` calls of `name` (-1: all) do not reach GL; `error` is queued instead.
    void FailNext(const std::string& name, int times = 1, GLenum error = GL_OUT_OF_MEMORY);

    // glGetString(GL_EXTENSIONS) without / with these names; glGetString(GL_VERSION) replaced.
    void HideExtension(const std::string& name);
    void AddExtension(const std::string& name);
    void SetVersion(const std::string& version);

    // glGetIntegerv(pname) answers these values (as many as given) without asking GL.
    void SetInteger(GLenum pname, std::vector<GLint> values);
    void ClearInteger(GLenum pname);

    // ARBHelper::GetProcAddress answers null for this name ("glGetQueryObjecti64vEXT").
    void RefuseProcAddress(const std::string& name);
};
