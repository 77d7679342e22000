// One GLSL program object built from a vertex, a fragment and an optional geometry
// shader, with the table of its active uniforms.
//
// Ownership: the resource manager creates the wrapper, builds it with Init, pools it by
// the identity of its sources and frees and deletes it; effects use it through
// IGLShader and give it back through FreeShader. It counts no references.
// Threads: used only on the thread that has its holder's context current.
// Guarantees: building a program leaves the program that was in use in use; Bind goes
// through the holder's shadow; a uniform value equal to the one last sent (floats
// within a relative 1e-7) is not sent again. Free unbinds the program through the
// holder when it is in use there, so the holder never names a deleted program.
#pragma once

#include <Gantry/IGLShader.h>

#include <cstddef>
#include <cstdint>

#include "Common/OpenGLHelpers/GLResource.h"

class GLShader : public IGLShader, public GLResource {
public:
    // The value of one uniform: up to 16 components, floats or 32-bit integers by type,
    // a matrix in column order.
    class UniformValue {
    public:
        explicit UniformValue(unsigned int type = 0);

        void SetInt1(int x);
        void SetInt2(int x, int y);
        void SetInt3(int x, int y, int z);
        void SetInt4(int x, int y, int z, int w);
        void SetFloat1(float x);
        void SetFloat2(float x, float y);
        void SetFloat3(float x, float y, float z);
        void SetFloat4(float x, float y, float z, float w);
        void SetMatf2(const float* matrix);
        void SetMatf3(const float* matrix);
        void SetMatf4(const float* matrix);
        void SetSampler2D(int unit);

        unsigned int Type() const { return type; }
        size_t Count() const { return count; }
        // Component i; component 0 for i >= 16.
        float ShowFloat(unsigned long i) const;
        // Component i as an integer; component 0 for i > 3.
        int ShowInt(unsigned long i) const;
        const float* ShowFloats() const { return data; }

        // The handled uniform types: whether they hold floats and how many components.
        static bool isFloat(unsigned int type);
        static int SizeOf(unsigned int type);

        // Same type and, for floats, every component within a relative 1e-7
        // (|x - y| / (|x| + |y| + 1), in single precision); other types bit for bit.
        bool operator==(const UniformValue& other) const;
        bool operator!=(const UniformValue& other) const { return !(*this == other); }

    private:
        void SetInts(unsigned int newType, const int* values, size_t n);
        void SetFloats(unsigned int newType, const float* values, size_t n);

        float data[16]; // integers are stored bit for bit in the same words
        size_t count;
        unsigned int type;
    };

    // One row of the uniform table.
    struct UniformInfoRec {
        char* name = nullptr; // owned; an array element is named "name[i]"
        int location = -1;
        unsigned int type = 0;
        UniformValue value; // the value last sent to GL

        // Replaces the name by a copy of text (null clears it); false when out of memory.
        bool SetName(const char* text);
    };

    GLShader();
    ~GLShader() override;
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    // IUnknown: answers no identity, counts no references.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // IGLShader, in slot order
    int Bind() override;
    bool SetInt1(const char* name, int x) override;
    bool SetInt2(const char* name, int x, int y) override;
    bool SetInt3(const char* name, int x, int y, int z) override;
    bool SetInt4(const char* name, int x, int y, int z, int w) override;
    bool SetFloat1(const char* name, float x) override;
    bool SetFloat2(const char* name, float x, float y) override;
    bool SetFloat3(const char* name, float x, float y, float z) override;
    bool SetFloat4(const char* name, float x, float y, float z, float w) override;
    bool SetMatf2(const char* name, float* matrix) override;
    bool SetMatf3(const char* name, float* matrix) override;
    bool SetMatf4(const char* name, float* matrix) override;
    bool SetTex2D(const char* name, IGLTexture* texture) override;
    int UniformParamsNames(GLShaderUniformInfo* out) override;
    bool GetAttribLocation(const char* name, int& location) override;
    GLShader_PrimitiveType GetInputPrimitiveType() override;
    bool isValid() override;

    bool Free() override;

    // Builds the program from texts with explicit lengths (no terminator needed). The
    // geometry text needs GL_EXT_geometry_shader4 and its pragma lines set up the stage.
    // False, with nothing changed, for a null or invalid holder, a geometry text without
    // the extension, or a geometry length without a text; false, with no program, when a
    // stage fails to compile or the program to link.
    bool Init(GLContextHolder* holder, const char* vertexSource, unsigned long vertexLength,
              const char* fragmentSource, unsigned long fragmentLength, const char* geometrySource,
              unsigned long geometryLength);
    // Compiles one stage; shaderObject receives the new object (0 when none was made)
    // so that the caller can delete it whatever the outcome.
    bool CompileShader(unsigned int type, const char* source, unsigned long length,
                       unsigned int& shaderObject);
    // True when the object's status parameter is set; else fetches, prints and logs the log.
    bool CheckCompilationLog(unsigned int object, unsigned int statusParameter);

    // The geometry-stage pragma lines (see GeometryPragma.h).
    static bool GetNativePragma(const char* source, int length, const char* keyword, const char*& value,
                                int& valueLength);
    static GLShader_PrimitiveType GetGeometricShaderPT(const char* source, int length, const char* keyword);
    static unsigned int ConvertPrimitiveType(GLShader_PrimitiveType type);

    // Builds the uniform table of the linked program and sends every default value.
    bool InitUniformsList();
    // Sends value to the uniform of that name unless it has another type or, without
    // force, equals the value last sent. False only for an unknown name or a type that
    // has no upload call.
    bool SetUniform(const char* name, const UniformValue& value, bool force);

    // Read-only views for diagnostics and tests.
    size_t GetUniformCount() const { return nUniformCount; }
    const UniformInfoRec* GetUniform(size_t index) const {
        return index < nUniformCount ? &pUniforms[index] : nullptr;
    }
    const char* GetInfoLog() const { return pInfoLog; }

private:
    // SetUniform for a setter effects call: a value that goes to GL is sent only with the
    // context current here (else false, logged in a node named `operation`); an unchanged
    // one makes no GL call and needs no check. A null operation asks nothing.
    bool SendUniform(const char* name, const UniformValue& value, bool force, const char* operation);
    // The body of every typed setter: the value, built by one of UniformValue's setters,
    // goes to SendUniform without force.
    template <class... Parameters, class... Arguments>
    bool SetChecked(const char* operation, const char* name, void (UniformValue::*set)(Parameters...),
                    Arguments... arguments);
    // Sets the geometry parameters of the program from the pragma lines; before linking.
    bool SetupGeometryStage(const char* source, int length);
    void FreeUniforms();
    // Makes the GL call for value's type; false for a type without one.
    static bool Upload(int location, const UniformValue& value);

    GLShader_PrimitiveType nInputPrimitiveType;
    size_t nUniformCount;
    UniformInfoRec* pUniforms;
    char* pInfoLog;
};
