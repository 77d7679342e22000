// GLShader: building the program, its geometry stage, diagnostics, binding and the
// attribute query. The uniform table is in GLShaderUniforms.cpp.
#include "Common/OpenGLHelpers/GLShader.h"

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GeometryPragma.h"

#include <climits>
#include <cstdio>
#include <new>

namespace {

GLLogger NodeFor(GLContextHolder* holder, const char* name) {
    return holder ? GLLogger(&g_GlobalLogger, name, holder->GetContext()) : GLLogger(&g_GlobalLogger, name);
}

// Length of the first line of a text: the characters before the first line feed,
// carriage return or NUL; 0 when the text holds none of them.
int FirstLineLength(const char* source, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i)
        if (source[i] == '\n' || source[i] == '\r' || source[i] == '\0') return static_cast<int>(i);
    return 0;
}

} // namespace

GLShader::GLShader()
    : nInputPrimitiveType(PT_NONE), nUniformCount(0), pUniforms(nullptr), pInfoLog(nullptr) {}

GLShader::~GLShader() {
    // The GL program belongs to the manager's Free; only client memory is released here,
    // so that a wrapper deleted without Free leaks no table.
    FreeUniforms();
    delete[] pInfoLog;
}

HRESULT GLShader::QueryInterface(const _GUID&, void**) {
    return E_FAIL;
}
unsigned long GLShader::AddRef() {
    return 1;
}
unsigned long GLShader::Release() {
    return 1;
}

bool GLShader::isValid() {
    return nID != 0 && pHolder != nullptr;
}

GLShader_PrimitiveType GLShader::GetInputPrimitiveType() {
    return nInputPrimitiveType;
}

int GLShader::Bind() {
    if (InItsContext("Bind")) pHolder->BindShader(this);
    return 0;
}

// location is written only on success. A negative answer from GL means the linked program has no
// active attribute of that name, and the caller's variable keeps its old value.
bool GLShader::GetAttribLocation(const char* name, int& location) {
    if (!name || nID == 0 || !InItsContext("GetAttribLocation")) return false;
    const GLint found = gl.GetAttribLocationARB(nID, name);
    if (found < 0) return false;
    location = found;
    return true;
}

bool GLShader::Free() {
    // A fresh wrapper leaves here when Init first frees it. nID is 0 after a failed build too, so
    // this exit also keeps that build's info log for GetInfoLog.
    if (nID == 0) return true;
    // A deleted program stays in use in GL until something else is: the holder unbinds
    // it first, so that neither GL nor its shadow goes on naming it. Without a holder
    // there is no context to delete it in.
    if (pHolder) pHolder->DeleteProgram(this);
    FreeUniforms();
    delete[] pInfoLog;
    pInfoLog = nullptr;
    nID = 0;
    pHolder = nullptr;
    return true;
}

bool GLShader::GetNativePragma(const char* source, int length, const char* keyword, const char*& value,
                               int& valueLength) {
    return GeometryPragma::GetNativePragma(source, length, keyword, value, valueLength);
}

GLShader_PrimitiveType GLShader::GetGeometricShaderPT(const char* source, int length, const char* keyword) {
    return GeometryPragma::GetGeometricShaderPT(source, length, keyword);
}

unsigned int GLShader::ConvertPrimitiveType(GLShader_PrimitiveType type) {
    return GeometryPragma::ConvertPrimitiveType(type);
}

bool GLShader::Init(GLContextHolder* holder, const char* vertexSource, unsigned long vertexLength,
                    const char* fragmentSource, unsigned long fragmentLength, const char* geometrySource,
                    unsigned long geometryLength) {
    // These refusals come before GLResource::Init, so a program the wrapper already holds survives
    // them and bInitCalled keeps its value.
    if (!holder || !holder->GetValid()) return false;
    if (geometrySource && !holder->bEXT_geometry_shader4) return false;
    // A geometry length without a text would hand GL a null string.
    if (!geometrySource && geometryLength != 0) return false;

    GLResource::Init(holder);
    GLLogger log = NodeFor(holder, "Init");
    // Read after GLResource::Init, which has freed the wrapper's old program: had that one been in
    // use, the holder has let go of it by now and it is not bound again at the end.
    GLShader* const previous = holder->GetCurrentShader();

    GLuint vertexObject = 0, fragmentObject = 0, geometryObject = 0;
    // The chain stops at the first stage that fails, and the objects of later stages stay 0. The
    // geometry stage is chosen by its length, so a geometry text of length 0 builds a program
    // without one.
    bool ok = CompileShader(GL_VERTEX_SHADER_ARB, vertexSource, vertexLength, vertexObject) &&
              CompileShader(GL_FRAGMENT_SHADER_ARB, fragmentSource, fragmentLength, fragmentObject) &&
              (geometryLength == 0 ||
               CompileShader(GL_GEOMETRY_SHADER_EXT, geometrySource, geometryLength, geometryObject));
    if (ok) {
        nID = gl.CreateProgramObjectARB();
        ok = nID != 0;
    }
    if (ok) {
        gl.AttachObjectARB(nID, vertexObject);
        gl.AttachObjectARB(nID, fragmentObject);
        if (geometryObject) {
            gl.AttachObjectARB(nID, geometryObject);
            // The geometry parameters take effect at the next link, so they must be set before
            // LinkProgramARB.
            ok = SetupGeometryStage(geometrySource, static_cast<int>(geometryLength));
        }
    }
    if (ok) {
        gl.LinkProgramARB(nID);
        ok = CheckCompilationLog(nID, GL_OBJECT_LINK_STATUS_ARB);
    }

    // Attached objects live on inside the program.
    for (GLuint object : {vertexObject, fragmentObject, geometryObject})
        holder->DeleteShaderObject(object);

    if (ok) {
        InitUniformsList();
    } else if (nID) {
        // A program that failed before or at linking was never bound, since only InitUniformsList
        // binds it. It can be deleted by name without the unbinding that Free asks of the holder.
        holder->DeleteShaderObject(nID);
        nID = 0;
    }
    // InitUniformsList leaves the new program bound in order to send the defaults; this puts back
    // the one that was in use.
    holder->BindShader(previous);

    bInitCalled = true;
    return ok ? CheckErrors() : false;
}

bool GLShader::SetupGeometryStage(const char* source, int length) {
    // Without this entry point the stage cannot be described to GL, and the false result makes
    // Init drop the program unlinked.
    if (!gl.ProgramParameteriEXT) return false;
    GLShader_PrimitiveType input =
        GeometryPragma::GetGeometricShaderPT(source, length, GeometryPragma::kInputPrimitiveType);
    GLShader_PrimitiveType output =
        GeometryPragma::GetGeometricShaderPT(source, length, GeometryPragma::kOutputPrimitiveType);
    // A primitive type that is not valid for its side of the stage is replaced: triangles for the
    // input, a triangle strip for the output.
    if (!GeometryPragma::IsValidGeometryInput(input)) input = PT_TRIANGLES;
    if (!GeometryPragma::IsValidGeometryOutput(output)) output = PT_TRIANGLE_STRIP;
    nInputPrimitiveType = input;

    gl.ProgramParameteriEXT(nID, GL_GEOMETRY_OUTPUT_TYPE_EXT,
                            static_cast<GLint>(ConvertPrimitiveType(output)));
    gl.ProgramParameteriEXT(nID, GL_GEOMETRY_INPUT_TYPE_EXT, static_cast<GLint>(ConvertPrimitiveType(input)));
    gl.ProgramParameteriEXT(nID, GL_GEOMETRY_VERTICES_OUT_EXT,
                            GeometryPragma::GetMaxOutputVertices(source, length));
    return true;
}

bool GLShader::CompileShader(unsigned int type, const char* source, unsigned long length,
                             unsigned int& shaderObject) {
    GLLogger log = NodeFor(pHolder, "CompileShader");
    // Cleared first, so that Init can hand the value to DeleteShaderObject after an early return
    // too.
    shaderObject = 0;
    // GL takes the length as an int; a null text would be read as a string.
    if (!source || length > static_cast<unsigned long>(INT_MAX)) {
        LOG_WARNING_MSG(log, "Shader source is missing or too long");
        return false;
    }
    shaderObject = gl.CreateShaderObjectARB(type);
    if (!shaderObject) {
        LOG_WARNING_MSG(log, "glCreateShaderObjectARB failed for type 0x%x", type);
        return false;
    }

    const GLcharARB* text = source;
    const GLint textLength = static_cast<GLint>(length);
    gl.ShaderSourceARB(shaderObject, 1, &text, &textLength);
    gl.CompileShaderARB(shaderObject);
    const bool ok = CheckCompilationLog(shaderObject, GL_OBJECT_COMPILE_STATUS_ARB);
    if (!ok && g_bTurnOnDynamicLog) {
        LOG_WARNING_MSG(log, "Shader source first line:");
        // The precision limits the output, because source is counted by length and may have no
        // terminator.
        LOG_WARNING_MSG(log, "%.*s", FirstLineLength(source, length), source);
    }
    return ok;
}

bool GLShader::CheckCompilationLog(unsigned int object, unsigned int statusParameter) {
    GLLogger log = NodeFor(pHolder, "CheckCompilationLog");
    // Starts at 0 so that a query GL rejects, leaving status unwritten, counts as a failure.
    GLint status = 0;
    gl.GetObjectParameterivARB(object, statusParameter, &status);
    if (status != 0) return true;

    GLint logLength = 0;
    gl.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &logLength);
    LOG_WARNING_MSG(log, "Shader compile/link arror. SHADER = %d; LOG_TYPE = %d", static_cast<int>(object),
                    static_cast<int>(statusParameter));
    // Excluding INT_MAX keeps logLength + 1 within int. A length of 200 allocates 201 characters,
    // so indices 0 to 200 are valid and the terminator fits even when written is 200.
    if (logLength > 0 && logLength < INT_MAX) {
        delete[] pInfoLog;
        pInfoLog = new (std::nothrow) char[static_cast<size_t>(logLength) + 1];
        if (pInfoLog) {
            GLsizei written = 0;
            gl.GetInfoLogARB(object, logLength + 1, &written, pInfoLog);
            // An out-of-range count is taken as an empty log, which keeps the terminator inside
            // the buffer.
            if (written < 0 || written > logLength) written = 0;
            pInfoLog[written] = '\0';
            std::fputs(pInfoLog, stdout);
            std::fflush(stdout);
            LOG_WARNING_MSG(log, "%s", pInfoLog);
        }
    }
    return false;
}
