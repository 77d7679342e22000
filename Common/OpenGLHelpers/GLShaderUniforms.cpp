// GLShader: the uniform table, its values and the setters.
#include "Common/OpenGLHelpers/GLShader.h"

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLTexture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// ---- UniformValue

GLShader::UniformValue::UniformValue(unsigned int valueType)
    : data{}, count(static_cast<size_t>(SizeOf(valueType))), type(valueType) {
    // data starts at zero, so just the diagonal is set: element i of an n by n matrix sits at i *
    // (n + 1), which gives 0, 4 and 8 for three columns. InitUniformsList sends these identities,
    // and zeros for the other types, as defaults.
    switch (valueType) {
    case GL_FLOAT_MAT2_ARB:
        data[0] = data[3] = 1.0f;
        break;
    case GL_FLOAT_MAT3_ARB:
        data[0] = data[4] = data[8] = 1.0f;
        break;
    case GL_FLOAT_MAT4_ARB:
        data[0] = data[5] = data[10] = data[15] = 1.0f;
        break;
    default:
        break;
    }
}

bool GLShader::UniformValue::isFloat(unsigned int valueType) {
    switch (valueType) {
    case GL_FLOAT:
    case GL_FLOAT_VEC2_ARB:
    case GL_FLOAT_VEC3_ARB:
    case GL_FLOAT_VEC4_ARB:
    case GL_FLOAT_MAT2_ARB:
    case GL_FLOAT_MAT3_ARB:
    case GL_FLOAT_MAT4_ARB:
        return true;
    default:
        return false;
    }
}

// An unhandled type has 0 components. Upload refuses it too, so its row in the table can be listed
// but not set.
int GLShader::UniformValue::SizeOf(unsigned int valueType) {
    switch (valueType) {
    case GL_INT:
    case GL_FLOAT:
    case GL_SAMPLER_2D_ARB:
        return 1;
    case GL_FLOAT_VEC2_ARB:
    case GL_INT_VEC2_ARB:
        return 2;
    case GL_FLOAT_VEC3_ARB:
    case GL_INT_VEC3_ARB:
        return 3;
    case GL_FLOAT_VEC4_ARB:
    case GL_INT_VEC4_ARB:
    case GL_FLOAT_MAT2_ARB:
        return 4;
    case GL_FLOAT_MAT3_ARB:
        return 9;
    case GL_FLOAT_MAT4_ARB:
        return 16;
    default:
        return 0;
    }
}

// The bits are copied, not converted: 1 is stored as the word 0x00000001, not as 1.0f. n must not
// exceed 16, and words past n keep their old contents, so only the first count components mean
// anything.
void GLShader::UniformValue::SetInts(unsigned int newType, const int* values, size_t n) {
    type = newType;
    count = n;
    std::memcpy(data, values, n * sizeof(int));
}

void GLShader::UniformValue::SetFloats(unsigned int newType, const float* values, size_t n) {
    type = newType;
    count = n;
    std::memcpy(data, values, n * sizeof(float));
}

void GLShader::UniformValue::SetInt1(int x) {
    SetInts(GL_INT, &x, 1);
}
void GLShader::UniformValue::SetInt2(int x, int y) {
    const int v[] = {x, y};
    SetInts(GL_INT_VEC2_ARB, v, 2);
}
void GLShader::UniformValue::SetInt3(int x, int y, int z) {
    const int v[] = {x, y, z};
    SetInts(GL_INT_VEC3_ARB, v, 3);
}
void GLShader::UniformValue::SetInt4(int x, int y, int z, int w) {
    const int v[] = {x, y, z, w};
    SetInts(GL_INT_VEC4_ARB, v, 4);
}
void GLShader::UniformValue::SetFloat1(float x) {
    SetFloats(GL_FLOAT, &x, 1);
}
void GLShader::UniformValue::SetFloat2(float x, float y) {
    const float v[] = {x, y};
    SetFloats(GL_FLOAT_VEC2_ARB, v, 2);
}
void GLShader::UniformValue::SetFloat3(float x, float y, float z) {
    const float v[] = {x, y, z};
    SetFloats(GL_FLOAT_VEC3_ARB, v, 3);
}
void GLShader::UniformValue::SetFloat4(float x, float y, float z, float w) {
    const float v[] = {x, y, z, w};
    SetFloats(GL_FLOAT_VEC4_ARB, v, 4);
}
void GLShader::UniformValue::SetMatf2(const float* matrix) {
    SetFloats(GL_FLOAT_MAT2_ARB, matrix, 4);
}
void GLShader::UniformValue::SetMatf3(const float* matrix) {
    SetFloats(GL_FLOAT_MAT3_ARB, matrix, 9);
}
void GLShader::UniformValue::SetMatf4(const float* matrix) {
    SetFloats(GL_FLOAT_MAT4_ARB, matrix, 16);
}
// Has its own type although it is stored like SetInt1: SendUniform matches types exactly, so a
// plain GL_INT would not reach a sampler's row.
void GLShader::UniformValue::SetSampler2D(int unit) {
    SetInts(GL_SAMPLER_2D_ARB, &unit, 1);
}

float GLShader::UniformValue::ShowFloat(unsigned long i) const {
    return data[i < 16 ? i : 0];
}

// Undoes SetInts by copying the bits back; a cast would convert the number the word spells as a
// float.
int GLShader::UniformValue::ShowInt(unsigned long i) const {
    int value;
    std::memcpy(&value, &data[i <= 3 ? i : 0], sizeof value);
    return value;
}

bool GLShader::UniformValue::operator==(const UniformValue& other) const {
    if (type != other.type) return false;
    const size_t n = count < other.count ? count : other.count;
    // Integers must not go through the tolerance below: 1 and 2 read as floats are tiny numbers
    // that it would call equal.
    if (!isFloat(type)) return std::memcmp(data, other.data, n * sizeof(float)) == 0;
    const float kTolerance = 1.0e-7f;
    for (size_t i = 0; i < n; ++i) {
        const float x = data[i];
        const float y = other.data[i];
        if (x == y) continue; // the usual case of an unchanged value, without the division
        if (std::isnan(x) || std::isnan(y)) continue; // a NaN never makes a difference
        // A change to or from an infinity is always one (the quotient would be inf / inf).
        if (std::isinf(x) || std::isinf(y)) return false;
        // In halves, so that 3e38 against -3e38 cannot overflow to inf / inf; halving is
        // exact, so the quotient is the same as that of the whole values.
        const float hx = x * 0.5f, hy = y * 0.5f;
        // The 0.5 keeps the divisor above zero and makes the test absolute near zero. 1.0 against
        // the next float, 1.00000012, gives about 4e-8 and counts as equal; 1.0 against 1.000001
        // gives about 3.2e-7 and counts as a change.
        const float difference = std::fabs(hx - hy) / (std::fabs(hx) + std::fabs(hy) + 0.5f);
        if (difference > kTolerance) return false;
    }
    return true;
}

// The copy is made before the old name is released, so running out of memory leaves the row as it
// was, and text may even be the row's own name.
bool GLShader::UniformInfoRec::SetName(const char* text) {
    char* copy = nullptr;
    if (text) {
        const size_t length = std::strlen(text);
        copy = new (std::nothrow) char[length + 1];
        if (!copy) return false;
        std::memcpy(copy, text, length + 1);
    }
    delete[] name;
    name = copy;
    return true;
}

// ---- The table

void GLShader::FreeUniforms() {
    // UniformInfoRec has no destructor, so the names go first, row by row. Clearing the count and
    // the pointer makes a second call harmless, as when the destructor follows Free.
    for (size_t i = 0; i < nUniformCount; ++i)
        delete[] pUniforms[i].name;
    delete[] pUniforms;
    pUniforms = nullptr;
    nUniformCount = 0;
}

namespace {

// Names beginning with gl_ are reserved for GLSL's built-in state, such as gl_ModelViewMatrix,
// which is not set through uniform calls.
bool IsUserUniform(const char* name) {
    return name[0] != '\0' && std::strncmp(name, "gl_", 3) != 0;
}

} // namespace

// Makes two passes over the active uniforms: the first counts one row per array element, the
// second fills the rows. A float a and a vec4 w[3] make 1 + 3 = 4 rows, named a, w[0], w[1] and
// w[2]. The table can end up shorter than counted, because names without a location are skipped.
bool GLShader::InitUniformsList() {
    if (!pHolder || nID == 0) return false;
    // Uniform calls act on the program in use, so this one must be bound before addRow sends its
    // defaults.
    pHolder->BindShader(this);

    GLint activeCount = 0, maxLength = 0;
    gl.GetObjectParameterivARB(nID, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &activeCount);
    gl.GetObjectParameterivARB(nID, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, &maxLength);
    if (activeCount < 0) activeCount = 0;
    // At least 128 bytes, else 4 more than the longest name GL reports: 124 gives 128, 200 gives
    // 204.
    const size_t bufferSize = maxLength > 124 ? static_cast<size_t>(maxLength) + 4 : 128;
    std::vector<char> name(bufferSize, '\0');

    // Reads uniform i into name; false when it is GL's own state or has no name.
    auto readUniform = [&](GLint i, GLint& size, GLenum& type) {
        // Cleared before the call, so that a query GL rejects yields an empty name and size 0 and
        // the uniform is skipped.
        GLsizei length = 0;
        size = 0;
        type = 0;
        name[0] = '\0';
        gl.GetActiveUniformARB(nID, static_cast<GLuint>(i), static_cast<GLsizei>(bufferSize), &length, &size,
                               &type, name.data());
        name[bufferSize - 1] = '\0';
        return IsUserUniform(name.data()) && size > 0;
    };

    size_t rows = 0;
    for (GLint i = 0; i < activeCount; ++i) {
        GLint size;
        GLenum type;
        if (readUniform(i, size, type)) rows += static_cast<size_t>(size);
    }

    FreeUniforms();
    if (rows == 0) return true;
    pUniforms = new (std::nothrow) UniformInfoRec[rows];
    if (!pUniforms) return false;

    // Fills the next row and sends its default value at once.
    auto addRow = [&](const char* rowName, GLenum type) {
        // Guards the array should the second pass report more elements than the first counted.
        if (nUniformCount >= rows) return false;
        // A name GL cannot locate (a member of a uniform block) could never be set.
        const GLint location = gl.GetUniformLocationARB(nID, rowName);
        if (location == -1) return true;
        UniformInfoRec& row = pUniforms[nUniformCount];
        if (!row.SetName(rowName)) return false;
        row.location = location;
        row.type = type;
        row.value = UniformValue(type);
        // Must precede SetUniform, whose search covers just the first nUniformCount rows.
        ++nUniformCount;
        // row.value already equals the value being sent, so without force SendUniform would take
        // it as sent and make no GL call.
        SetUniform(row.name, row.value, true);
        return true;
    };

    bool ok = true;
    for (GLint i = 0; ok && i < activeCount; ++i) {
        GLint size;
        GLenum type;
        if (!readUniform(i, size, type)) continue;
        if (size == 1) {
            ok = addRow(name.data(), type);
            continue;
        }
        // GL names an array by its first element ("w[0]", "ls[1].c[0]", "aa[1][0]"): only
        // the last subscript counts the elements of this entry.
        std::string base(name.data());
        const std::string first = "[0]";
        if (base.size() > first.size() && base.compare(base.size() - first.size(), first.size(), first) == 0)
            base.resize(base.size() - first.size());
        // With size 2, "ls[1].c[0]" has become "ls[1].c" and yields ls[1].c[0] and ls[1].c[1]. An
        // array reported without a subscript is expanded in the same way.
        for (GLint element = 0; ok && element < size; ++element) {
            const std::string elementName = base + "[" + std::to_string(element) + "]";
            ok = addRow(elementName.c_str(), type);
        }
    }
    return ok;
}

// Writes to whichever program is in use, while a location is meaningful only for the program it
// was queried from.
bool GLShader::Upload(int location, const UniformValue& v) {
    const float* f = v.ShowFloats();
    switch (v.Type()) {
    case GL_INT:
    case GL_SAMPLER_2D_ARB:
        gl.Uniform1iARB(location, v.ShowInt(0));
        return true;
    case GL_INT_VEC2_ARB:
        gl.Uniform2iARB(location, v.ShowInt(0), v.ShowInt(1));
        return true;
    case GL_INT_VEC3_ARB:
        gl.Uniform3iARB(location, v.ShowInt(0), v.ShowInt(1), v.ShowInt(2));
        return true;
    case GL_INT_VEC4_ARB:
        gl.Uniform4iARB(location, v.ShowInt(0), v.ShowInt(1), v.ShowInt(2), v.ShowInt(3));
        return true;
    case GL_FLOAT:
        gl.Uniform1fARB(location, f[0]);
        return true;
    case GL_FLOAT_VEC2_ARB:
        gl.Uniform2fARB(location, f[0], f[1]);
        return true;
    case GL_FLOAT_VEC3_ARB:
        gl.Uniform3fARB(location, f[0], f[1], f[2]);
        return true;
    case GL_FLOAT_VEC4_ARB:
        gl.Uniform4fARB(location, f[0], f[1], f[2], f[3]);
        return true;
    case GL_FLOAT_MAT2_ARB:
        // GL_FALSE means no transposing: the values are already in column order.
        gl.UniformMatrix2fvARB(location, 1, GL_FALSE, f);
        return true;
    case GL_FLOAT_MAT3_ARB:
        gl.UniformMatrix3fvARB(location, 1, GL_FALSE, f);
        return true;
    case GL_FLOAT_MAT4_ARB:
        gl.UniformMatrix4fvARB(location, 1, GL_FALSE, f);
        return true;
    default:
        return false;
    }
}

bool GLShader::SetUniform(const char* name, const UniformValue& value, bool force) {
    return SendUniform(name, value, force, nullptr);
}

// Nothing here binds the program, so a setter needs a preceding Bind. Suppose a float row holds
// 1.0: sending 1.0 again returns true without a GL call, 2.0 is uploaded and recorded, and an
// integer 2 has another type, so it returns true with nothing sent.
bool GLShader::SendUniform(const char* name, const UniformValue& value, bool force, const char* operation) {
    if (!name) return false;
    bool found = false;
    for (size_t i = 0; i < nUniformCount; ++i) {
        UniformInfoRec& row = pUniforms[i];
        if (!row.name || row.name[0] != name[0] || std::strcmp(row.name, name) != 0) continue;
        found = true;
        if (value.Type() != row.type) continue;
        if (!force && row.value == value) continue;
        // Only a value that goes to GL needs the context current here.
        if (operation && !InItsContext(operation)) return false;
        if (!Upload(row.location, value)) return false;
        // Recorded only after the upload, so a refused value is not mistaken for one GL has.
        row.value = value;
        return true;
    }
    return found;
}

// ---- Setters

template <class... Parameters, class... Arguments>
bool GLShader::SetChecked(const char* operation, const char* name, void (UniformValue::*set)(Parameters...),
                          Arguments... arguments) {
    // The chosen setter gives value its type as well as its data, so the typed setters differ only
    // in the member they pass. Parameters and Arguments are separate packs because they can
    // differ: SetMatf4 passes a float* where a const float* is declared.
    if (!name) return false;
    UniformValue value;
    (value.*set)(arguments...);
    return SendUniform(name, value, false, operation);
}

bool GLShader::SetInt1(const char* name, int x) {
    return SetChecked("SetInt1", name, &UniformValue::SetInt1, x);
}

bool GLShader::SetInt2(const char* name, int x, int y) {
    return SetChecked("SetInt2", name, &UniformValue::SetInt2, x, y);
}

bool GLShader::SetInt3(const char* name, int x, int y, int z) {
    return SetChecked("SetInt3", name, &UniformValue::SetInt3, x, y, z);
}

bool GLShader::SetInt4(const char* name, int x, int y, int z, int w) {
    return SetChecked("SetInt4", name, &UniformValue::SetInt4, x, y, z, w);
}

bool GLShader::SetFloat1(const char* name, float x) {
    return SetChecked("SetFloat1", name, &UniformValue::SetFloat1, x);
}

bool GLShader::SetFloat2(const char* name, float x, float y) {
    return SetChecked("SetFloat2", name, &UniformValue::SetFloat2, x, y);
}

bool GLShader::SetFloat3(const char* name, float x, float y, float z) {
    return SetChecked("SetFloat3", name, &UniformValue::SetFloat3, x, y, z);
}

bool GLShader::SetFloat4(const char* name, float x, float y, float z, float w) {
    return SetChecked("SetFloat4", name, &UniformValue::SetFloat4, x, y, z, w);
}

bool GLShader::SetMatf2(const char* name, float* matrix) {
    // UniformValue copies from the pointer unconditionally, so null has to stop here.
    if (!matrix) return false;
    return SetChecked("SetMatf2", name, &UniformValue::SetMatf2, matrix);
}

bool GLShader::SetMatf3(const char* name, float* matrix) {
    if (!matrix) return false;
    return SetChecked("SetMatf3", name, &UniformValue::SetMatf3, matrix);
}

bool GLShader::SetMatf4(const char* name, float* matrix) {
    if (!matrix) return false;
    return SetChecked("SetMatf4", name, &UniformValue::SetMatf4, matrix);
}

bool GLShader::SetTex2D(const char* name, IGLTexture* texture) {
    if (!name || !texture) return false;
    // Only the library's own wrappers can be bound through the holder's shadow.
    GLTexture* wrapper = dynamic_cast<GLTexture*>(texture);
    // Binding the texture may make GL calls: asked first.
    if (!wrapper || !InItsContext("SetTex2D")) return false;
    // The number Bind returns goes to the sampler as its texture unit. The texture is bound on
    // every call that gets here, even when the unit is unchanged and no uniform is sent.
    return SetChecked("SetTex2D", name, &UniformValue::SetSampler2D, wrapper->Bind());
}

int GLShader::UniformParamsNames(GLShaderUniformInfo* out) {
    // A null out only asks for the count; a caller can size an array with it and call again.
    // Otherwise out must have room for nUniformCount entries.
    if (out) {
        const size_t field = sizeof out->szName;
        for (size_t i = 0; i < nUniformCount; ++i) {
            // A name longer than the field is cut to its first 63 characters; the rest of
            // the field is zero, so it always ends in a terminator.
            const char* name = pUniforms[i].name ? pUniforms[i].name : "";
            std::memset(out[i].szName, 0, field);
            std::strncpy(out[i].szName, name, field - 1);
            out[i].nType = pUniforms[i].type;
        }
    }
    return static_cast<int>(nUniformCount);
}
