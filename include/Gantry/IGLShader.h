// Shader programs handed out by the resource manager, which owns them; a program goes
// back through FreeShader. Uniform setters act on the program in use: Bind() first.
#ifndef GANTRY_IGLSHADER_H
#define GANTRY_IGLSHADER_H

#include "IGLTexture.h"
#include "Records.h"
#include "Unknown.h"

class IGLShader : public IUnknown {
public:
    virtual int Bind() = 0;
    virtual bool SetInt1(const char* name, int x) = 0;
    virtual bool SetInt2(const char* name, int x, int y) = 0;
    virtual bool SetInt3(const char* name, int x, int y, int z) = 0;
    virtual bool SetInt4(const char* name, int x, int y, int z, int w) = 0;
    virtual bool SetFloat1(const char* name, float x) = 0;
    virtual bool SetFloat2(const char* name, float x, float y) = 0;
    virtual bool SetFloat3(const char* name, float x, float y, float z) = 0;
    virtual bool SetFloat4(const char* name, float x, float y, float z, float w) = 0;
    // Matrices in column order: 4, 9 or 16 floats.
    virtual bool SetMatf2(const char* name, float* matrix) = 0;
    virtual bool SetMatf3(const char* name, float* matrix) = 0;
    virtual bool SetMatf4(const char* name, float* matrix) = 0;
    virtual bool SetTex2D(const char* name, IGLTexture* texture) = 0;
    // With null, the number of entries; else fills that many entries.
    virtual int UniformParamsNames(GLShaderUniformInfo* out) = 0;
    virtual bool GetAttribLocation(const char* name, int& location) = 0;
    virtual GLShader_PrimitiveType GetInputPrimitiveType() = 0;
    virtual bool isValid() = 0;
};

#endif
