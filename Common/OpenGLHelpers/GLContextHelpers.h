// GLContextHolder: the library's wrapper of one GL context.
//
// Ownership: the resource manager creates, attaches, initialises and deletes holders;
// a holder owns neither its context nor the wrappers its shadow names.
// Threads: a holder has no lock; it is used by the thread that has its context current,
// one thread at a time under the manager's per-context locking.
// Guarantees: the holder is the only writer of the library's GL binding state. Every
// bind of a texture unit, buffer target, framebuffer target, render buffer, program or
// query goes through it and is mirrored in its shadow, so a repeated bind makes no GL
// call; every deletion of a GL object goes through it too and first clears each shadow
// entry that names the object, so a reused GL name or wrapper never skips a bind. A
// binding whose GL value the holder does not know (after Initialize, and the host's
// after RestoreStates) is marked unknown, and its next bind always reaches GL. Eight
// blend-related parameters are answered from a cache. With dynamic logging on, reads
// compare the shadow against GL and log every disagreement. Stage numbers from callers
// are checked against the 16-entry table before any access.
#ifndef GANTRY_OPENGLHELPERS_GLCONTEXTHELPERS_H
#define GANTRY_OPENGLHELPERS_GLCONTEXTHELPERS_H

#include <stdint.h>

#include <Gantry/GLContext.h>

#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/GLPixelStore.h"

class GLShader;
class GLBuffer;
class GLFrameBufferObject;
class GLQueryObject;
class GlobalLoggerWrapper;

// One cached GL parameter; the integer and float forms are valid independently.
struct GLCachedParam {
    bool bIntValid = false;
    bool bFloatValid = false;
    int32_t intValues[4] = {0, 0, 0, 0};
    float floatValues[4] = {0.f, 0.f, 0.f, 0.f};
};

// What the holder knows of one texture unit.
struct GLTextureStage {
    uint32_t nTextureId = 0; // name bound to GL_TEXTURE_2D, 0 for none
    int64_t nLastUse = 0;    // nTextureBindCounter at the last bind on the unit
};

// The host's state saved by SaveStates, each value as GL reports it.
struct GLSavedHostState {
    int32_t nFramebuffer = 0;     // used without separate read/draw bindings
    int32_t nDrawFramebuffer = 0; // used with them
    int32_t nReadFramebuffer = 0;
    int32_t nProgram = 0;
    int32_t nArrayBuffer = 0;
    int32_t nElementArrayBuffer = 0;
    int32_t nPixelPackBuffer = 0;
    int32_t nPixelUnpackBuffer = 0;
    int32_t nMatrixMode = 0;
    int32_t nActiveTexture = 0; // GL_TEXTURE0 + n
    bool bDepthTest = false;
    int32_t nRenderbuffer = 0;
    GLPixelStore::Values unpack = GLPixelStore::Defaults(); // the host's pixel-store state
    GLPixelStore::Values pack = GLPixelStore::Defaults();
};

class GLContextHolder : public IGLContext, public ARBHelper {
public:
    enum { kMaxTextureStages = 16, kCachedParamCount = 8 };

    // The parameters answered from the cache, in cache order, with their number of values.
    struct CachedParamInfo {
        unsigned int pname;
        unsigned int size;
    };
    static const CachedParamInfo m_vCachebleParamsList[kCachedParamCount];

    GLContextHolder();
    ~GLContextHolder() override;

    // ---- IUnknown: the holder answers no identity and counts no references.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // ---- IGLContext, in slot order
    GLContext* Context() override;
    bool MakeCurrent() override;
    ARBHelperFields* ARB() override;
    // Both write at most count values into the caller's array (false for count 0).
    bool GetIntegerv(unsigned int pname, int* values, unsigned int count) override;
    bool GetFloatv(unsigned int pname, float* values, unsigned int count) override;
    bool Enable(unsigned int capability) override;
    bool Disable(unsigned int capability) override;
    bool BlendColor(float red, float green, float blue, float alpha) override;
    bool BlendEquationSeparate(unsigned int modeRGB, unsigned int modeAlpha) override;
    bool BlendFuncSeparate(unsigned int srcRGB, unsigned int dstRGB, unsigned int srcAlpha,
                           unsigned int dstAlpha) override;
    bool BindShader(IGLShader* shader) override;
    bool BindBuffer(unsigned int target, IGLBuffer* buffer) override;
    bool GetMemoryInfo(int& kilobytes) override;

    // ---- Context and state
    GLContext GetContext() const { return context; }
    // False for a null context; else stores it.
    bool Attach(const GLContext& ctx);
    bool GetValid() const { return bValid; }
    bool GetExternal() const { return bExternal; }
    bool GetInitializeCalled() const { return bInitializeCalled; }
    int GetNumTextureStages() const { return nMaxTextureStageCount; }
    int GetActiveTextureStage() const { return nActiveTextureStage; }
    GLShader* GetCurrentShader() const { return pCurrentShader; }
    int GetTotalVideoMemory() const { return nTotalVideoMemory; }

    // Number of values a cached parameter has; 0 for a parameter that is not cached.
    static unsigned int GetParamSize(unsigned int pname);

    // ---- Shadowed binds (the library's forms)
    bool BindShader(GLShader* shader);
    bool BindBuffer(unsigned int target, GLBuffer* buffer);
    GLBuffer* GetCurrentBuffer(unsigned int target);
    bool BindFramebuffer(unsigned int target, GLFrameBufferObject* fbo);
    GLFrameBufferObject* GetFramebuffer(unsigned int target);
    int GetUnusedTextureStage() const;
    // A stage outside the managed units, negative ones included, is logged and refused.
    bool SetActiveTextureStage(int stage);
    // A negative stage means the active unit; a stage past the managed units binds
    // nothing (logged) and answers true.
    bool BindTexture(unsigned int name, int stage);
    // The name the table records for a unit (negative: the active unit); 0 for a stage
    // outside the table.
    unsigned int GetActiveTextureId(int stage) const;
    // One active query per target (GL_SAMPLES_PASSED, GL_TIME_ELAPSED_EXT); a target
    // whose extension the context lacks is refused before GL is called.
    bool BeginQuery(unsigned int target, GLQueryObject* query);
    bool EndQuery(unsigned int target);
    // The query active on GL_SAMPLES_PASSED or GL_TIME_ELAPSED_EXT; null otherwise.
    GLQueryObject* GetActiveQuery(unsigned int target) const;

    // The render buffer bound to GL_RENDERBUFFER_EXT, by name.
    void BindRenderbuffer(unsigned int name);

    // ---- Deleting GL objects. Each clears every shadow entry that names the object (GL
    // drops a deleted object from the context's bindings), then deletes it in GL. Null
    // wrappers and name 0 delete nothing.
    void DeleteTexture(unsigned int name);
    void DeleteBuffer(GLBuffer* buffer);
    void DeleteFramebuffer(GLFrameBufferObject* fbo);
    void DeleteRenderbuffer(unsigned int name);
    // A program in use is unbound first: GL keeps a deleted program in use otherwise.
    void DeleteProgram(GLShader* shader);
    // A shader object or a program that was never bound (a compiled stage, a program
    // that failed to link).
    void DeleteShaderObject(unsigned int handle);
    // A running query is ended first, so that its target is free again.
    void DeleteQuery(GLQueryObject* query);

    // ---- Initialisation, video memory, host state
    // Fills the capability record, counts the texture units, empties every shadow and
    // measures the video memory; true when the context can serve the library. A second
    // call can make the holder valid but never makes it invalid.
    bool Initialize(bool external);
    // Total video memory of the best-equipped display in kilobytes, or -1. No GL.
    static int getMacVideoMemory();
    int SaveTotalVideoMemory();
    // Brackets around the library's use of a host's context: SaveStates shows the
    // library a clean slate (nothing bound, identity matrices, GL's initial pixel-store
    // state, no depth or scissor test, every colour channel and depth written),
    // RestoreStates gives the host its state back. Both answer
    // CheckGLErrors(). Brackets pair up and never nest: a second SaveStates before the
    // RestoreStates, or a RestoreStates without a SaveStates, is refused (false) without
    // a GL call, so the host's saved state and its GL stacks stay intact.
    bool SaveStates();
    bool RestoreStates();

    // The library's version number (yymmdd) for a compiler date text such as
    // "Feb 19 2016"; 0 for a text of 10 characters or fewer. Null gives 0.
    static int VersionFromBuildDate(const char* dateText);
    // The version number of this build.
    static int GetVersionNumber();
    // Leading decimal number of a GL_VERSION text, read with the point as separator
    // whatever the process locale; 0 for null or a text without a number.
    static double ParseGLVersion(const char* versionText);

    // Read-only views for diagnostics and tests; out-of-range indexes give an empty
    // record.
    GLTextureStage GetTextureStage(int stage) const;
    GLTextureStage GetSavedTextureStage(int stage) const;
    GLCachedParam GetCachedParam(int index) const;
    const GLSavedHostState& GetSavedState() const { return savedState; }

private:
    // Position of pname in m_vCachebleParamsList, or -1.
    static int CachedParamIndex(unsigned int pname);
    bool IsManagedStage(int stage) const { return stage >= 0 && stage < nMaxTextureStageCount; }
    void LogStageOutOfRange(GlobalLoggerWrapper& log, int stage, int line) const;
    void ClearTextureStages();
    void ResetParamCache();
    void StoreCachedInt(int index, int value);
    bool IsValidVersionAndExtensions(double version) const;
    GLBuffer** BufferShadowFor(unsigned int target);
    GLQueryObject** QueryShadowFor(unsigned int target);
    // The one place of each bind: compare with the shadow, store, call GL. Callers
    // have checked validity and stage range.
    void ActivateUnit(int stage);
    void BindUnit(int stage, unsigned int name);
    bool BindBufferTarget(unsigned int target, GLBuffer* buffer);
    void BindFramebufferTargets(unsigned int target, GLFrameBufferObject* fbo);
    // Clear every shadow entry that names the object; no GL call.
    void ForgetTexture(unsigned int name);
    void ForgetBuffer(const GLBuffer* buffer);
    void ForgetFramebuffer(const GLFrameBufferObject* fbo);
    void ForgetShader(const GLShader* shader);
    void ForgetQuery(const GLQueryObject* query);
    // Marks every binding unknown and names no object in the shadow (texture units,
    // the active unit, framebuffers, program, buffers, render buffer): the next bind of
    // each reaches GL. Used by Initialize and the host brackets. No GL call.
    void ForgetAllBindings();

    // Bits of nUnknownBindings: one per texture unit, then one per other binding.
    enum : uint32_t {
        kUnknownTextureUnits = 0xFFFFu,
        kUnknownActiveUnit = 1u << 16,
        kUnknownFramebuffer = 1u << 17,
        kUnknownDrawFramebuffer = 1u << 18,
        kUnknownReadFramebuffer = 1u << 19,
        kUnknownProgram = 1u << 20,
        kUnknownArrayBuffer = 1u << 21,
        kUnknownElementArrayBuffer = 1u << 22,
        kUnknownPixelPackBuffer = 1u << 23,
        kUnknownPixelUnpackBuffer = 1u << 24,
        kUnknownRenderbuffer = 1u << 25,
        kUnknownAll = (1u << 26) - 1,
    };
    static uint32_t UnitBit(int stage) { return 1u << stage; }
    static uint32_t BufferBit(unsigned int target);
    bool Known(uint32_t bits) const { return (nUnknownBindings & bits) == 0; }
    void MarkKnown(uint32_t bits) { nUnknownBindings &= ~bits; }

    GLContext context;
    bool bValid;
    GLCachedParam paramCache[kCachedParamCount];
    int idxBlendColor;
    int idxBlendEquationRGB;
    int idxBlendEquationAlpha;
    int idxBlendSrcRGB;
    int idxBlendSrcAlpha;
    int idxBlendDstRGB;
    int idxBlendDstAlpha;
    int nMaxTextureStageCount;
    int nActiveTextureStage;
    GLTextureStage textureStages[kMaxTextureStages];
    int64_t nTextureBindCounter;
    GLFrameBufferObject* pFramebuffer;
    GLFrameBufferObject* pDrawFramebuffer;
    GLFrameBufferObject* pReadFramebuffer;
    GLQueryObject* pSamplesPassedQuery;
    GLQueryObject* pTimeElapsedQuery;
    GLShader* pCurrentShader;
    GLBuffer* pArrayBuffer;
    GLBuffer* pElementArrayBuffer;
    GLBuffer* pPixelPackBuffer;
    GLBuffer* pPixelUnpackBuffer;
    unsigned int nRenderbuffer; // name bound to GL_RENDERBUFFER_EXT
    uint32_t nUnknownBindings;  // kUnknown* bits
    int nTotalVideoMemory;
    bool bExternal;
    GLTextureStage savedTextureStages[kMaxTextureStages];
    GLSavedHostState savedState;
    bool bInitializeCalled;
    // A SaveStates waits for its RestoreStates; guards the host's saved state and
    // its matrix and attribute stacks against unpaired or nested brackets.
    bool bStatesSaved;
};

#endif
