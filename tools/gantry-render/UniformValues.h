// --set NAME=VALUE for a uniform of a shader effect: the value parsed for the uniform's
// GL type, and set through the matching IGLShader setter on every frame.
#pragma once

#include <Gantry/Gantry.h>

#include <string>
#include <vector>

struct UniformValue {
    std::string name;          // as the program's table names it ("uWeights[2]")
    unsigned int type = 0;     // GL type from the table
    std::vector<float> floats; // float, vec, mat
    std::vector<int> ints;     // int, ivec
    std::string imagePath;     // sampler2D
};

// Finds name in the program's table (a name without an index also names element 0 of an
// array) and parses value for its type. False, with error set to one line.
bool ParseUniformValue(const std::vector<GLShaderUniformInfo>& table, const std::string& name,
                       const std::string& value, UniformValue& out, std::string& error);

// Sets a number uniform on the bound program. Samplers are set by the caller.
bool ApplyUniformValue(IGLShader* shader, const UniformValue& value);

// The GLSL name of a GL uniform type ("vec3"), or "type 0x...".
std::string GlslTypeName(unsigned int type);
