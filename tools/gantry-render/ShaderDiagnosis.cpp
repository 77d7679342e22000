/*
 * Builds a shader pair directly with GL to find out why it fails, and returns the log in a
 * readable form. DiagnoseShader compiles the vertex stage, then the fragment stage, then links
 * them, and stops at the first failure. RewriteLogPositions puts the author's file name into the
 * fragment and link logs. The GL objects made on the way are deleted before returning.
 */
#include "ShaderDiagnosis.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <regex>
#include <sstream>
#include <vector>

namespace {

// The info log of a shader or program, read through the matching pair of GL queries.
std::string InfoLog(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing zero and is 0 when there is no log. The extra byte keeps the
    // buffer non-empty and terminated, so that case yields an empty string.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    getLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

std::string ShaderLog(GLuint shader) {
    return InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
}

std::string ProgramLog(GLuint program) {
    return InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
}

// Compiles one stage; its log when it fails, else empty (the shader stays in *out).
std::string Compile(GLenum type, const std::string& text, GLuint* out) {
    const GLuint shader = glCreateShader(type);
    const GLchar* pieces[1] = {text.data()};
    const GLint lengths[1] = {static_cast<GLint>(text.size())};
    glShaderSource(shader, 1, pieces, lengths);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        *out = shader;
        return std::string();
    }
    std::string log = ShaderLog(shader);
    glDeleteShader(shader);
    // An empty return means success to the caller, so a failure without a log needs some text of
    // its own.
    return log.empty() ? "(GL gives no log)" : log;
}

} // namespace

// Works line by line: blank lines are dropped and lines matching neither pattern pass unchanged.
// With the name a.frag, "0:12(5): error" becomes "a.frag:12:5: error"; the leading source number
// is discarded.
std::string RewriteLogPositions(const std::string& log, const std::string& name) {
    static const std::regex mesa("^\\d+:(\\d+)\\((\\d+)\\):\\s*");
    static const std::regex other("^\\d+\\((\\d+)\\)\\s*:\\s*");
    std::istringstream lines(log);
    std::string line, out;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::smatch m;
        if (std::regex_search(line, m, mesa))
            line = name + ":" + m[1].str() + ":" + m[2].str() + ": " + m.suffix().str();
        else if (std::regex_search(line, m, other))
            line = name + ":" + m[1].str() + ": " + m.suffix().str();
        out += line + "\n";
    }
    return out;
}

std::string DiagnoseShader(const std::string& vertexText, const std::string& fragmentText,
                           const std::string& fragmentName) {
    GLuint vertex = 0, fragment = 0;
    const std::string vertexLog = Compile(GL_VERTEX_SHADER, vertexText, &vertex);
    if (!vertexLog.empty()) return "the host's vertex stage does not compile:\n" + vertexLog;
    const std::string fragmentLog = Compile(GL_FRAGMENT_SHADER, fragmentText, &fragment);
    if (!fragmentLog.empty()) {
        glDeleteShader(vertex);
        return fragmentName + " does not compile:\n" + RewriteLogPositions(fragmentLog, fragmentName);
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The log has to be fetched before glDeleteProgram, which takes it away with the program.
    const std::string linkLog = linked ? std::string() : ProgramLog(program);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!linked)
        return fragmentName + " does not link with the host's vertex stage (its inputs: vTexCoord):\n" +
               RewriteLogPositions(linkLog.empty() ? "(GL gives no log)" : linkLog, fragmentName);
    return std::string();
}
