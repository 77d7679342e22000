// ResourceManagerGL: the process-wide manager behind the five resource-manager
// interface levels.
//
// Ownership. One static instance (g_ResourceManager) lives as long as the library. Pools:
// six vectors of records, one per kind of GL object (ResourceRecords.h); each record owns
// its wrapper, which owns its GL object. Callers borrow wrappers and hand them back
// through the Free* operations, which only mark the record idle; idle objects are
// destroyed by the clearing machinery alone (Clearing.cpp), with the record's context
// current. Contexts: the state lists own the context wrappers (GLContextHolder) and the
// manager owns the CGL contexts of vContexts and vSharedContexts; a host's context and a
// host's texture are never destroyed.
// Locks. One re-entrant manager lock (pManagerLock) guards every member; every public
// operation holds it on every way out, exceptions included, and operations call one
// another under it. The one exception is the hot path of a pooled texture (a request an
// idle texture answers, a hand-back; PooledTextureHotPath.cpp): it passes a gate that no
// holding of the manager lock overlaps (SharedGate.h) and holds the lock of its records'
// context key (PoolKeyLocks.h), so that threads on different contexts run it at once;
// it does exactly what the locked way would, or turns back to it. Per-context locks
// (mapContextLocks) let callers serialise their work in one GL context; the order is
// manager lock, then context lock, and nobody waits for a context lock while holding the
// map's own small mutex. nRefCount alone changes atomically without a lock.
// Threads. Any thread may call any operation. GL calls go to the context current on the
// calling thread, which must be the caller's. Clearing may make other contexts current
// for a while, but only contexts whose state says nobody is using them, and it restores
// the starting context before it returns.
// Unload. ShutDown does the destructor's work once (Free, then the lock goes); the
// library's unload guard calls it while the logger is still alive.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RESOURCEMANAGERGL_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RESOURCEMANAGERGL_H

#include <stdint.h>

#include <Gantry/ResourceManager.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/ResourceManager/CCritSect.h"
#include "Common/OpenGLHelpers/ResourceManager/ClearingStrategies.h"
#include "Common/OpenGLHelpers/ResourceManager/ContextStates.h"
#include "Common/OpenGLHelpers/ResourceManager/PoolIndex.h"
#include "Common/OpenGLHelpers/ResourceManager/PoolKeyLocks.h"
#include "Common/OpenGLHelpers/ResourceManager/ResourceRecords.h"
#include "Common/OpenGLHelpers/ResourceManager/SharedGate.h"

class GLContextHolder;

// Empty implementation base.
class GLGuard {};

class ResourceManagerGL : public IResourceManagerGLCreateTextureEx, private ARBHelper, private GLGuard {
public:
    // Pools selected by a clearing (ClearResources visits them in this order).
    enum ResourceType : unsigned int {
        RESOURCE_RENDER_BUFFERS = 0x01,
        RESOURCE_BUFFERS = 0x02,
        RESOURCE_TEXTURES = 0x04,
        RESOURCE_FBOS = 0x08,
        RESOURCE_SHADERS = 0x20,
        RESOURCE_QUERIES = 0x40
    };
    // Flags of ClearUnusedResourcesFromCache.
    enum CacheFlag : unsigned int { CACHE_TEXTURES = 1, CACHE_RENDER_BUFFERS = 2, CACHE_BUFFERS = 4 };

    // The eviction pass's mask, and that of shutdown and the end of an external context.
    static constexpr unsigned int kEvictionMask = 0x0F;
    static constexpr unsigned int kAllResourcesMask = 0xFFFF;
    // Free video memory (KB) under which the eviction pass empties the cache.
    static constexpr int kLowFreeMemory = 80000;
    // Budget when neither free nor total video memory is known (KB).
    static constexpr int kDefaultCacheSize = 131072;

    // On whose behalf a clearing runs (its capability record is the manager's afterwards
    // when its context is the one current at the start); null for none. The walk itself
    // always starts from the context current on the calling thread.
    struct ClearData {
        GLContextHolder* pHolder = nullptr;
        // Set by the walk: it may make other contexts current (and its starting one again).
        bool bMaySwitch = true;
    };

    ResourceManagerGL();
    ~ResourceManagerGL() override;
    ResourceManagerGL(const ResourceManagerGL&) = delete;
    ResourceManagerGL& operator=(const ResourceManagerGL&) = delete;

    // ---- IUnknown
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // ---- IResourceManagerGL
    IGLContext* GetSharedContext(GLContext hostContext) override;
    void ReleaseSharedContext(IGLContext* context) override;
    bool SetRenderTarget(IGLContext* context, const TextureParams* target, unsigned long samples, bool depth,
                         bool readBinding) override;
    bool DumpMultisampledRT(IGLContext* context, const TextureParams* texture) override;
    bool DumpTexture(IGLContext* context, const TextureParams& texture, int width, int height, int stride,
                     void* data) override;
    IGLTexture2* WrapExternalTexture(IGLContext* context, unsigned int textureName) override;
    TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                PixelFormat format, void* data, int stride, bool callerFlag1,
                                bool* pbNeedInit) override;
    IGLBuffer2* CreateBuffer(IGLContext* context, const char* name, int size, unsigned int usage, void* data,
                             bool* pbNeedInit) override;
    IGLQueryObject* CreateQueryObject(IGLContext* context, const char* name, bool* pbNeedInit) override;
    IGLShader* CreateShader(IGLContext* context, const char* vertexSource, const char* fragmentSource,
                            const char* geometrySource, int vertexLength, int fragmentLength,
                            int geometryLength, int vertexDecodedLength, int fragmentDecodedLength,
                            int geometryDecodedLength, long long vertexCheck, long long fragmentCheck,
                            long long geometryCheck, char* unusedText, int unusedValue) override;
    bool FreeBuffer(IGLBuffer* buffer) override;
    void FreeTexture(TextureParams& texture) override;
    bool FreeQuery(IGLQueryObject* query) override;
    bool FreeShader(IGLShader* shader) override;
    void Free() override;

    // ---- IResourceManagerGL2
    void ClearUnusedResourcesFromCache(IGLContext* context, unsigned int flags) override;

    // ---- IResourceManagerGL3
    bool DumpTextureToPlanes(IGLContext* context, const TextureParams& texture, int width, int height,
                             int stride, void* red, void* green, void* blue, void* alpha) override;

    // ---- IResourceManagerGLExternalContext
    bool StartUsingExternalContext(GLContext context) override;
    bool FinishUsingExternalContext(GLContext context) override;
    IGLContext* GetExternalContext(GLContext context) override;
    void ReleaseExternalContext(IGLContext* context) override;
    int LockByContext(GLContext context) override;
    int UnlockByContext(GLContext context) override;

    // ---- IResourceManagerGLCreateTextureEx
    TextureParams CreateTexture(IGLContext* context, const char* name, int width, int height,
                                PixelFormat format, void* data, int stride, bool callerFlag1,
                                bool callerFlag2, bool* pbNeedInit) override;
    TextureParams CreateTexture(IGLContext* context, const char* name, FrameParams* frame,
                                bool* pbNeedInit) override;

    // The work of destruction, done once: Free, then the manager lock goes. Later calls,
    // and every operation afterwards, do nothing.
    void ShutDown();

    // ---- Pixel-format counts (Pools.cpp), readers of the pixel-format table
    static int PixelFormatToCPUBytesCount(unsigned int format);
    static int PixelFormatToGPUBitsCount(unsigned int format);

    // ---- Cache accounting (CacheAccounting.cpp); called with the manager lock held.
    int GetMaximumCacheSize() const { return nMaxCacheSize; }
    bool CacheIsFull() const { return nCurrentCacheSize > nMaxCacheSize; }
    bool IsCacheCleared() const { return nCurrentCacheSize < nMaxCacheSize / 2; }
    // Sum of the sizes of all records of a pool, idle and handed out; takes the lock.
    template <class T> uint32_t GetMemoryUsing(std::vector<T>& pool);
    void PrintMemoryInfo();

protected:
    // ---- Pools (Pools.cpp)
    template <class Record, class InfoRec, class Object>
    bool FindUnusedResource(std::vector<Record>& pool, Object*& out, GLContext context, InfoRec info,
                            const char* name, bool* pbNeedInit);
    template <class Record> void FreeAndDeleteResource(Record& record);
    // Identity of a shader source text, held while the handle lives: 0 for a null or
    // empty text (or a negative length). A length of 0 takes the text up to its NUL.
    ShaderTextIdentities::Handle GetCodeID(const char* code, int length);
    // Fills a new record (BaseInit), counts its size and appends it to its pool.
    template <class Record>
    void AddRecord(std::vector<Record>& pool, Record& record, GLContextHolder* holder, const char* name);
    // The index of the pool of that record type (PoolIndex.h).
    template <class Record> PoolIndex<Record>& IndexOf() { return std::get<PoolIndex<Record>>(poolIndexes); }
    // The tick count of the operation that holds the manager lock: the clock is read once
    // per outermost holding, however many records and walks the operation touches.
    uint64_t OperationTime();
    uint32_t OperationTime32() { return static_cast<uint32_t>(OperationTime()); }
    // Saturating changes of nCurrentCacheSize.
    void AddToCacheSize(uint32_t kilobytes);
    void SubtractFromCacheSize(uint32_t kilobytes);

    // ---- The hot path (PooledTextureHotPath.cpp): a texture request that an idle pooled
    // texture answers, and a pooled texture's hand-back, run by passing the SharedGate and
    // holding the lock of the record's context key instead of the manager lock, so that
    // threads on different keys run at once. Each does exactly what the locked way
    // would, or answers false having changed nothing a caller sees (dynamic logging on, a
    // caller the checks refuse, a miss, an upload, an eviction pass that may free anything
    // or must clear on low memory, an index out of step, the lock held by this thread), and
    // the caller takes the locked way. `currentHere` is CGLGetCurrentContext's answer.
    bool TryPooledTextureHit(IGLContext* context, _CGLContextObject* currentHere, const char* name, int width,
                             int height, PixelFormat format, void* data, bool* pbNeedInit, GLTexture*& texture);
    bool TryPooledTextureHandBack(TextureParams& texture);
    // The eviction pass of an operation on behalf of `holder` would do nothing: no
    // newest-first walk, no clearing on low memory (asked of GL as the pass asks; `current`:
    // the holder's context is known to be current here), indexes in step; and at `now`, no
    // age walk that may free anything.
    bool EvictionPassNeedsNoClock(GLContextHolder* holder, bool current);
    bool AgeWalksFreeNothing(uint64_t now);
    // Textures handed back on the hot path went idle unknown to the texture index: it
    // learns their bounds before its age walk trusts its own.
    void FoldHotIdleTimes();

    // ---- Contexts (SharedContexts.cpp)
    static GLContext SharedContextFromCurContext(const GLContextHolder* holder);
    bool InitContextHolder(GLContextHolder* holder, bool external);
    void InitCacheSize(GLContextHolder* holder);
    bool IsContextUsing(const GLContext& context);
    bool SafeMakeCurrent(GLContext& context);
    void DestroyContext(const BaseContextState& state);
    // Deletes the wrapper of a context that is going away. When pooled objects of that
    // context remain, their records are orphaned (never handed out again, freed without
    // GL) and the wrapper they point at is kept until the manager goes; so it is while a
    // wrapped host texture of that context is still handed out.
    void DiscardHolder(GLContextHolder* holder);
    // The wrapper was kept by DiscardHolder: its context is gone or no longer lent to the
    // library, and is never made current for it.
    bool IsRetired(const GLContextHolder* holder) const;
    // A host context used again while objects of its last use are still pooled: its kept
    // wrapper comes back with those records, which become ordinary records of the context
    // again (reused or freed in it). Null when no wrapper was kept or the context is gone.
    GLContextHolder* ReviveHolder(const GLContext& context);
    // The handle still names a context of the platform library.
    static bool IsLiveContext(const GLContext& context);
    void DestroyCritSect(std::pair<const GLContext, CCritSect*>& entry);
    // Copies a context wrapper's capability record over the manager's own.
    void RefreshCaps(const GLContextHolder* holder);
    // The manager's own capability record.
    ARBHelper& ManagerCaps() { return *this; }

    // ---- Pointers from callers (CallerPointers.cpp); called with the manager lock held.
    // The state of the manager's wrapper that `context` names (in `external`: whether a
    // host's context), or null; nothing is read through `context`.
    BaseContextState* FindContextState(const IGLContext* context, bool* external = nullptr);
    // The manager's wrapper that `context` names; null for a null pointer, a wrapper
    // already destroyed or one never handed out, with the error record "Context 0x%x is
    // not one the manager handed out" in a node named after the operation while dynamic
    // logging is on.
    GLContextHolder* KnownHolder(const IGLContext* context, const char* operation);
    // KnownHolder whose context is current on the calling thread (CheckContextIsCurrent):
    // the wrapper an operation that makes GL calls may use, or null. `currentHere`, when
    // not null, is what CGLGetCurrentContext answered on this thread before the lock: a
    // wrapper of that context passes without asking EGL again.
    GLContextHolder* UsableHolder(const IGLContext* context, const char* operation,
                                  _CGLContextObject* currentHere = nullptr);
    // A texture the manager handed out and has not destroyed (pooled or a wrapped host
    // texture); otherwise false, logged the same way ("Texture 0x%x ...").
    bool IsKnownTexture(const IGLTexture2* texture, const char* operation);

    // ---- Clearing (Clearing.cpp)
    void ClearResources(const ClearData& data, BaseClearResourceStrategy* strategy, unsigned int mask);
    template <class T>
    void ClearResourceByStrategy(const ClearData& data, BaseClearResourceStrategy* strategy,
                                 std::vector<T>& pool);
    template <class T> bool ClearOneResourceType(GLContext& currentContext, T& record, ClearData data);
    void ClearUnusedResources(GLContextHolder* holder);
    // The eviction pass's age walk over one pool, when some idle record there may be due.
    template <class T> void AgeWalk(const ClearData& data, std::vector<T>& pool);
    void FreeResourcesInnerMethod(const ClearData& data);
    void SafeFreeResources(const ClearData& data);
    void LogCrashFreeResources();

    // ---- Creation and release (Creation.cpp, Release.cpp)
    // The size fits the current context's limit `sizeLimit` (GL_MAX_TEXTURE_SIZE,
    // GL_MAX_RENDERBUFFER_SIZE) and the samples its GL_MAX_SAMPLES; else an error record.
    bool IsWithinLimits(GLContextHolder* holder, const char* what, int width, int height, int samples,
                        unsigned int sizeLimit);
    // A limit of the holder's context (current here), asked of GL once: a context's limits
    // never change, and context handles are never reused.
    int ContextLimit(GLContextHolder* holder, unsigned int pname);
    // What the common course of a creation gave: the object (null when nothing could be
    // made) and whether it came idle from the pool.
    template <class Record> struct Obtained {
        decltype(Record::pObject) pObject;
        bool bReused;
        // The contents are not known to be those given under the cache name.
        bool bNeedInit;
        // The object's record (null without an object); valid until the pool changes.
        Record* pRecord;
    };
    // The common course of every creation, run under the manager lock: the first idle
    // record of the holder's context with the same description (and, for the named kinds,
    // the same name; null counts as the empty name) is handed out again; without one,
    // `make()` returns a new object and it is recorded (nothing is recorded for null).
    // A new object without a GL name goes, not valid, to a caller of the kinds that
    // callers test (kForCallers), never to be handed out again; of the manager's own
    // kinds it is deleted and the result is null.
    template <class Record, class Make>
    Obtained<Record> ObtainResource(std::vector<Record>& pool, GLContextHolder* holder,
                                    const typename Record::InfoRec& info, const char* name, bool* pbNeedInit,
                                    Make make);
    // A new wrapper initialised by `init(object)`. When that fails, what it made is freed,
    // the cache of idle textures, render buffers and buffers is cleared (it is most often
    // out of video memory) and it is initialised once more.
    template <class Object, class Init> Object* NewWithRetry(GLContextHolder* holder, Init init);
    // A program built from its three texts, encoded ones decoded first; null when a text
    // is rejected (logged with the reason) or the program does not build.
    struct ShaderStage {
        const char* szStage;
        const char* pText;
        int nLength;
        int nDecodedLength;
        long long nCheck;
    };
    GLShader* BuildShader(GLContextHolder* holder, ShaderStage (&stages)[3]);
    GLFrameBufferObject* CreateFBO(GLContextHolder* holder, int width, int height, unsigned int format);
    GLRenderBufferImage* CreateRenderBufferImage(GLContextHolder* holder, unsigned int internalFormat,
                                                 int width, int height, int samples);
    GLTexture* CreateVoidTextureAndBindIt(GLContextHolder* holder, int width, int height, int channels,
                                          int bits);
    bool FreeFBOAttachments(GLContextHolder* holder, GLFrameBufferObject* fbo);
    // The framebuffer holds the texture of that GL name as its colour attachment.
    static bool FramebufferHoldsTexture(GLFrameBufferObject* fbo, unsigned int textureName);
    void FreeFBO(GLContextHolder* holder, GLFrameBufferObject* fbo);
    void FreeRenderBuffer(GLRenderBufferImage* renderBuffer);
    template <class Record, class Object> bool ReleaseResource(std::vector<Record>& pool, Object* object);
    // The pool holds a record of this wrapper. Compares pointers only, so a pointer the
    // manager never handed out is refused without being followed.
    template <class Record, class Pointer> bool PoolHolds(std::vector<Record>& pool, const Pointer* object) {
        return PooledObject(pool, object) != nullptr;
    }
    // The pool's own typed pointer to the wrapper seen through `object`, or null.
    template <class Record, class Pointer>
    decltype(Record::pObject) PooledObject(std::vector<Record>& pool, const Pointer* object);
    // The record that holds the wrapper seen through `object`, or null.
    template <class Record, class Pointer>
    Record* PooledRecord(std::vector<Record>& pool, const Pointer* object);
    // Hands back a wrapper seen through one of its interfaces; a pointer no record holds
    // marks nothing, and the eviction pass still runs.
    template <class Record, class Pointer> bool HandBack(std::vector<Record>& pool, const Pointer* object);

    // ---- Render targets (RenderTargets.cpp) and read-back (ReadBack.cpp)
    unsigned int GetFBOWriteTarget();
    unsigned int GetFBOReadTarget();
    bool SetTextureForRead(GLContextHolder* holder, const TextureParams* texture);
    // Binds `replacement` (null: no framebuffer) on `binding` in place of `previous`,
    // which goes back to its pool detached and bound nowhere.
    void SwapFramebuffer(GLContextHolder* holder, unsigned int binding, GLFrameBufferObject* previous,
                         GLFrameBufferObject* replacement);
    // The same with a pooled framebuffer of `target`'s size and format, taken once
    // `previous` is detached (none for a null target); returns it.
    GLFrameBufferObject* SwapFramebufferFor(GLContextHolder* holder, unsigned int binding,
                                            GLFrameBufferObject* previous, const TextureParams* target);
    // The three parts of SetRenderTarget: the framebuffer of the chosen binding, kept
    // when it fits the target, else replaced (none for a null target); then its colour
    // and its depth attachments.
    GLFrameBufferObject* ChooseTargetFramebuffer(GLContextHolder* holder, const TextureParams* target,
                                                 bool readBinding);
    bool AttachTargetColor(GLContextHolder* holder, GLFrameBufferObject* fbo, const TextureParams& target,
                           int samples);
    bool AttachTargetDepth(GLContextHolder* holder, GLFrameBufferObject* fbo, const TextureParams& target,
                           bool depth, int samples);
    // Attaches a pooled render buffer of that format, the target's size and `samples` in
    // place of `previous`, which goes back to its pool once detached; false, with
    // `previous` still attached, when none could be had.
    bool ReplaceRenderBuffer(GLContextHolder* holder, GLFrameBufferObject* fbo, unsigned int attachment,
                             unsigned int internalFormat, const TextureParams& target, int samples,
                             GLRenderBufferImage* previous);

    // ---- Members (guarded by pManagerLock unless said otherwise)
    ShaderTextIdentities mapCodeIds;
    std::vector<RenderBufferData> vRenderBuffers;
    std::vector<BufferData> vBuffers;
    std::vector<TextureData> vTextures;
    std::vector<FBOData> vFBOs;
    std::vector<ShaderData> vShaders;
    std::vector<QueryObjectData> vQueries;
    std::vector<SharedContextState> vSharedContexts;
    std::vector<ContextState> vContexts;
    std::vector<ExternalContextState> vExternalContexts;
    // Also guarded by mapContextLocksMutex, so that UnlockByContext can find a lock
    // without the manager lock (a thread waiting for the context lock may hold it).
    std::map<GLContext, CCritSect*> mapContextLocks;
    CCritSect* pManagerLock;
    // Changed only through IncrementAtomic / DecrementAtomic.
    uint32_t nRefCount;
    int nMaxCacheSize;
    int nCurrentCacheSize;
    bool bDynamicLogWarningShown;
    // Guards mapContextLocks for the short look-ups; never held while waiting for a lock.
    std::mutex mapContextLocksMutex;
    // Wrappers of destroyed contexts whose objects were still handed out: kept so that
    // those objects never point to freed memory; deleted with the manager.
    std::vector<GLContextHolder*> vRetiredHolders;
    // Wrappers of host textures (WrapExternalTexture); in no pool, until FreeTexture.
    std::vector<GLTexture*> vWrappedTextures;
    // ContextLimit's answers, by context and parameter.
    std::map<std::pair<GLContext, unsigned int>, int> mapContextLimits;
    // One index per pool.
    std::tuple<PoolIndex<RenderBufferData>, PoolIndex<BufferData>, PoolIndex<TextureData>, PoolIndex<FBOData>,
               PoolIndex<ShaderData>, PoolIndex<QueryObjectData>>
        poolIndexes;
    // OperationTime's reading and the holding of the manager lock it belongs to.
    uint64_t nOperationTime = 0;
    uint64_t nOperationHolding = 0;
    // The hot path's gate (closed by every holding of pManagerLock) and key locks.
    SharedGate gate;
    PoolKeyLocks keyLocks;
    // Set by hot-path passers, cleared by FoldHotIdleTimes under the manager lock: the
    // bounds of the last-use times (64-bit ms) of textures handed back on the hot path.
    alignas(64) std::atomic<uint64_t> nHotOldestIdle{UINT64_MAX};
    std::atomic<uint64_t> nHotNewestIdle{0};
};

template <class Record, class Pointer>
Record* ResourceManagerGL::PooledRecord(std::vector<Record>& pool, const Pointer* object) {
    if (!object) return nullptr;
    // The interface chain comes first in every wrapper, so the interface pointer is the
    // wrapper's address and the index finds it; otherwise the pool is searched.
    const long place = IndexOf<Record>().PlaceOfObject(pool, object);
    if (place != PoolIndex<Record>::kNone) {
        Record& record = pool[static_cast<size_t>(place)];
        if (static_cast<const Pointer*>(record.pObject) == object) return &record;
    }
    for (Record& record : pool) {
        if (record.pObject && static_cast<const Pointer*>(record.pObject) == object) return &record;
    }
    return nullptr;
}

template <class Record, class Pointer>
decltype(Record::pObject) ResourceManagerGL::PooledObject(std::vector<Record>& pool, const Pointer* object) {
    Record* record = PooledRecord(pool, object);
    return record ? record->pObject : nullptr;
}

#endif
