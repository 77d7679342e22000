/*
 * Turns the text of one NAME=VALUE setting into numbers or an image path that fit the uniform's GL
 * type, then hands the numbers to the matching shader setter. A single type table drives the
 * parsing: it gives the GLSL name for messages, the way to read the text and how many numbers are
 * needed. Parsing must succeed before a value is applied, because applying indexes the vectors
 * without checking their length.
 */
#include "UniformValues.h"

#include "CommandLine.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace {

// The types IGLShader's setters take. Its setters send a value only to a uniform of the
// setter's own type, so bool uniforms (which only glUniform1i could set) are left out.
enum class Kind { Float, Int, Sampler };

struct TypeInfo {
    unsigned int type;
    const char* glsl;
    Kind kind;
    int count;
};

// The count is the total of scalars, so a mat3 takes 9. A new number type needs a row here and a
// case in ApplyUniformValue, which otherwise returns false for it.
const TypeInfo kTypes[] = {
    {GL_FLOAT, "float", Kind::Float, 1},
    {GL_FLOAT_VEC2, "vec2", Kind::Float, 2},
    {GL_FLOAT_VEC3, "vec3", Kind::Float, 3},
    {GL_FLOAT_VEC4, "vec4", Kind::Float, 4},
    {GL_INT, "int", Kind::Int, 1},
    {GL_INT_VEC2, "ivec2", Kind::Int, 2},
    {GL_INT_VEC3, "ivec3", Kind::Int, 3},
    {GL_INT_VEC4, "ivec4", Kind::Int, 4},
    {GL_FLOAT_MAT2, "mat2", Kind::Float, 4},
    {GL_FLOAT_MAT3, "mat3", Kind::Float, 9},
    {GL_FLOAT_MAT4, "mat4", Kind::Float, 16},
    {GL_SAMPLER_2D, "sampler2D", Kind::Sampler, 1},
};

const TypeInfo* Find(unsigned int type) {
    for (const TypeInfo& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

} // namespace

std::string GlslTypeName(unsigned int type) {
    if (const TypeInfo* t = Find(type)) return t->glsl;
    // The longest text is 7 characters plus 8 hex digits and the terminator, 16 bytes for a 32-bit
    // type.
    char text[32];
    std::snprintf(text, sizeof text, "type 0x%x", type);
    return text;
}

bool ParseUniformValue(const std::vector<GLShaderUniformInfo>& table, const std::string& name,
                       const std::string& value, UniformValue& out, std::string& error) {
    const GLShaderUniformInfo* entry = nullptr;
    // The second comparison lets "uWeights" match a table entry "uWeights[0]". The table's own
    // spelling is what gets stored for the setter.
    for (const GLShaderUniformInfo& u : table)
        if (name == u.szName || name + "[0]" == u.szName) entry = &u;
    if (!entry) {
        error = "has no uniform '" + name + "' (its uniforms:";
        for (const GLShaderUniformInfo& u : table)
            error += std::string(" ") + u.szName;
        error += table.empty() ? " none)" : ")";
        return false;
    }
    // Clears results of an earlier parse, since the numbers below are appended. A later failure
    // leaves out partly filled, so it is usable only when true is returned.
    out = UniformValue();
    out.name = entry->szName;
    out.type = entry->nType;
    const TypeInfo* type = Find(entry->nType);
    if (!type) {
        error = "uniform '" + name + "' is of " + GlslTypeName(entry->nType) + ", which --set cannot set";
        return false;
    }
    const std::string what = "uniform '" + name + "' is a " + type->glsl + ": ";
    if (type->kind == Kind::Sampler) {
        if (value.empty()) {
            error = what + "give a PNG file";
            return false;
        }
        out.imagePath = value;
        return true;
    }
    // The count must match exactly: "1,2" for a vec3 is rejected, which is what makes f[2] valid
    // in ApplyUniformValue.
    const std::vector<std::string> items = CommandLine::SplitList(value, ',');
    if (static_cast<int>(items.size()) != type->count) {
        error = what + "give " + std::to_string(type->count) +
                (type->count == 1 ? std::string(" value") : std::string(" values separated by commas")) +
                ", not '" + value + "'";
        return false;
    }
    for (const std::string& item : items) {
        bool ok = false;
        if (type->kind == Kind::Float) {
            float f = 0;
            ok = CommandLine::ParseFloat(item, f);
            out.floats.push_back(f);
        } else {
            long long i = 0;
            // These bounds are the 32-bit int range, so the narrowing cast below keeps an accepted
            // value intact.
            ok = CommandLine::ParseWholeNumber(item, -2147483647LL - 1, 2147483647LL, i);
            out.ints.push_back(static_cast<int>(i));
        }
        if (!ok) {
            error =
                what + "'" + item + "' is not " + (type->kind == Kind::Float ? "a number" : "a whole number");
            return false;
        }
    }
    return true;
}

bool ApplyUniformValue(IGLShader* shader, const UniformValue& v) {
    const char* name = v.name.c_str();
    const std::vector<float>& f = v.floats;
    const std::vector<int>& i = v.ints;
    // Samplers have no case and reach the final false.
    switch (v.type) {
    case GL_FLOAT:
        return shader->SetFloat1(name, f[0]);
    case GL_FLOAT_VEC2:
        return shader->SetFloat2(name, f[0], f[1]);
    case GL_FLOAT_VEC3:
        return shader->SetFloat3(name, f[0], f[1], f[2]);
    case GL_FLOAT_VEC4:
        return shader->SetFloat4(name, f[0], f[1], f[2], f[3]);
    case GL_INT:
        return shader->SetInt1(name, i[0]);
    case GL_INT_VEC2:
        return shader->SetInt2(name, i[0], i[1]);
    case GL_INT_VEC3:
        return shader->SetInt3(name, i[0], i[1], i[2]);
    case GL_INT_VEC4:
        return shader->SetInt4(name, i[0], i[1], i[2], i[3]);
    case GL_FLOAT_MAT2:
        // The numbers go over in the order they were typed, with no transposing here.
        return shader->SetMatf2(name, const_cast<float*>(f.data()));
    case GL_FLOAT_MAT3:
        return shader->SetMatf3(name, const_cast<float*>(f.data()));
    case GL_FLOAT_MAT4:
        return shader->SetMatf4(name, const_cast<float*>(f.data()));
    }
    return false;
}
