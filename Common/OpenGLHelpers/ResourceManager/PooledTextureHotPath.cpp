// The hot path of a pooled texture: a request that an idle texture of the pool answers,
// and a hand-back. Threads working in different contexts run it at once: it passes the
// SharedGate (no holding of the manager lock runs meanwhile, so nothing that only such a
// holding changes can change: the pools' shapes and indexes, the context lists, the cache
// size, the manager's capabilities) and holds the lock of the record's context key (so
// the records it touches are touched by nobody else). Everything else it reads is read
// only.
//
// Its results are those of the locked way, exactly: it does the same steps, and turns
// back, having changed nothing a caller sees, wherever the locked way would do more than
// it can (the bounds below may have widened: they only ever make passes turn back).
//
// Why passes with different keys may run at once and still behave as if one ran after
// the other: a request or hand-back changes only its own key's records, and of other
// keys reads only what may make the eviction pass free something. That pass frees idle
// records older than the age limit, or last used after the operation's time (the 32-bit
// age test counts a time ahead of the clock as very old). Records the index knows are
// checked against its bounds. Textures handed back on the hot path are not in the index
// yet: the bounds of their last-use times are kept beside it (nHotOldestIdle,
// nHotNewestIdle), widened by each hand-back before it reads them. Of two passes at once,
// then, at least one sees the other's record (sequentially consistent atomics); ordering
// that one second gives an order in which every pass has seen every record handed back
// before it. A request adds no idle record, so the order needs nothing more.
//
// The clock is read once, after the checks that need none: a pass that turns back before
// it has not read it, and the locked way reads it once for the operation.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/CGL.h>

#include <cstddef>
#include <cstring>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLTexture.h"

namespace {

constexpr uint64_t kNoHotIdle = UINT64_MAX;

// The capability fields proper, without the record's tail padding.
constexpr size_t kCapsBytes = offsetof(ARBHelperFields, bReserved) + sizeof(ARBHelperFields::bReserved);

bool SameCaps(const ARBHelperFields& a, const ARBHelperFields& b) {
    return std::memcmp(&a, &b, kCapsBytes) == 0;
}

void RaiseTo(std::atomic<uint64_t>& newest, uint64_t time) {
    uint64_t seen = newest.load(std::memory_order_seq_cst);
    while (time > seen && !newest.compare_exchange_weak(seen, time, std::memory_order_seq_cst)) {
    }
}

void LowerTo(std::atomic<uint64_t>& oldest, uint64_t time) {
    uint64_t seen = oldest.load(std::memory_order_seq_cst);
    while (time < seen && !oldest.compare_exchange_weak(seen, time, std::memory_order_seq_cst)) {
    }
}

template <class Record> bool InStep(const std::vector<Record>& pool, const PoolIndex<Record>& index) {
    return pool.empty() || index.InStep(pool);
}

template <class Record>
bool NoneDue(const std::vector<Record>& pool, const PoolIndex<Record>& index, uint64_t now) {
    return pool.empty() || index.NoneIdleLongerThanInStep(now, ClearResourceByTimeStrategy::kMaxIdleTime);
}

} // namespace

bool ResourceManagerGL::EvictionPassNeedsNoClock(GLContextHolder* holder, bool current) {
    if (CacheIsFull()) return false;
    if (!InStep(vRenderBuffers, IndexOf<RenderBufferData>()) || !InStep(vBuffers, IndexOf<BufferData>()) ||
        !InStep(vTextures, IndexOf<TextureData>()) || !InStep(vFBOs, IndexOf<FBOData>()))
        return false;
    // The free-memory question, as the pass asks it; low memory clears the locked way.
    const bool canAsk = holder && (holder->bNVX_gpu_memory_info || holder->bATI_meminfo);
    if (!canAsk || (!current && !IsCurrentOnCallingThread(holder->GetContext()))) return true;
    int freeMemory = 0;
    return !holder->GetMemoryInfo(freeMemory) || freeMemory >= kLowFreeMemory;
}

bool ResourceManagerGL::AgeWalksFreeNothing(uint64_t now) {
    if (!NoneDue(vRenderBuffers, IndexOf<RenderBufferData>(), now) ||
        !NoneDue(vBuffers, IndexOf<BufferData>(), now) || !NoneDue(vTextures, IndexOf<TextureData>(), now) ||
        !NoneDue(vFBOs, IndexOf<FBOData>(), now))
        return false;
    // Textures handed back on the hot path, this pass's own among them.
    const uint64_t hotOldest = nHotOldestIdle.load(std::memory_order_seq_cst);
    const uint64_t hotNewest = nHotNewestIdle.load(std::memory_order_seq_cst);
    return hotOldest == kNoHotIdle ||
           (hotNewest <= now && hotOldest <= now && now - hotOldest <= ClearResourceByTimeStrategy::kMaxIdleTime);
}

void ResourceManagerGL::FoldHotIdleTimes() {
    const uint64_t oldest = nHotOldestIdle.load(std::memory_order_relaxed);
    const uint64_t newest = nHotNewestIdle.load(std::memory_order_relaxed);
    if (oldest != kNoHotIdle)
        IndexOf<TextureData>().WentIdleBetween(vTextures, oldest, newest > oldest ? newest : oldest);
    nHotOldestIdle.store(kNoHotIdle, std::memory_order_relaxed);
    nHotNewestIdle.store(0, std::memory_order_relaxed);
}

bool ResourceManagerGL::TryPooledTextureHit(IGLContext* context, _CGLContextObject* currentHere, const char* name,
                                            int width, int height, PixelFormat format, void* data,
                                            bool* pbNeedInit, GLTexture*& texture) {
    // With dynamic logging on, the locked way logs and asks GL for errors.
    if (g_bTurnOnDynamicLog || !currentHere || !pManagerLock || width <= 0 || height <= 0) return false;
    SharedPass pass(gate, !pManagerLock->HeldByCaller());
    if (!pass.passed()) return false;
    // UsableHolder's answer without asking EGL: the caller's wrapper, whose context is the
    // one current here.
    const BaseContextState* state = FindContextState(context);
    GLContextHolder* holder = state ? state->pHolder : nullptr;
    if (!holder || holder->GetContext().cglContext != currentHere) return false;
    // RefreshCaps must have nothing to change: the manager's record is not the pass's to write.
    if (!SameCaps(ManagerCaps(), *holder)) return false;
    const GLContext key = SharedContextFromCurContext(holder);
    PoolKeyLocks::Lock* keyLock = keyLocks.Find(key);
    if (!keyLock) return false;
    PoolKeyHolding keyHolding(keyLock);

    // What needs no clock first, so that a pass that turns back has not read it: the
    // locked way reads it once for the operation.
    PoolIndex<TextureData>& index = IndexOf<TextureData>();
    if (!index.InStep(vTextures)) return false;
    if (!name) name = "";
    const long place = index.FirstIdleMatchInStep(vTextures, key, TextureData::InfoRec{width, height, format}, name);
    if (place == PoolIndex<TextureData>::kNone) return false;
    TextureData& record = vTextures[static_cast<size_t>(place)];
    GLTexture* object = record.pObject;
    const bool needInit = !(name[0] != '\0' && !record.bContentsLost);
    const bool valid = object->isValid();
    // The upload leaves the manager lock and takes it again: the locked way's.
    if (needInit && valid && data) return false;
    // The eviction pass runs before the search: the match stands if it frees nothing.
    if (!EvictionPassNeedsNoClock(holder, true)) return false;
    const uint64_t now = GetTickCount64();
    if (!AgeWalksFreeNothing(now)) return false;

    record.nRef = 1;
    record.nLastUseTime = static_cast<uint32_t>(now);
    if (pbNeedInit) *pbNeedInit = needInit;
    holder->SetActiveTextureStage(object->Bind());
    if (needInit && valid) record.bContentsLost = false;
    object->ApplyFilter(GL_NEAREST);
    object->ApplyWrapping(GL_CLAMP_TO_EDGE);
    texture = object;
    return true;
}

bool ResourceManagerGL::TryPooledTextureHandBack(TextureParams& texture) {
    if (g_bTurnOnDynamicLog || !pManagerLock || !texture.pTexture) return false;
    SharedPass pass(gate, !pManagerLock->HeldByCaller());
    if (!pass.passed()) return false;
    for (GLTexture* wrapped : vWrappedTextures)
        if (static_cast<IGLTexture2*>(wrapped) == texture.pTexture) return false;
    PoolIndex<TextureData>& index = IndexOf<TextureData>();
    if (!index.InStep(vTextures)) return false;
    const long place = index.PlaceOfObjectInStep(vTextures, texture.pTexture);
    if (place == PoolIndex<TextureData>::kNone) return false;
    TextureData& record = vTextures[static_cast<size_t>(place)];
    GLTexture* object = record.pObject;
    // Records that leave the pool on hand-back, and those of contexts gone, go the locked way.
    if (static_cast<IGLTexture2*>(object) != texture.pTexture || record.bInvalid || record.bOrphaned) return false;
    GLContextHolder* holder = object->GetHolder();
    if (!holder || IsRetired(holder) || holder->GetContext() != record.context) return false;
    PoolKeyLocks::Lock* keyLock = keyLocks.Find(record.context);
    if (!keyLock) return false;
    PoolKeyHolding keyHolding(keyLock);

    // A bound framebuffer that holds the texture is detached the locked way.
    const bool separate = ManagerCaps().bEXT_framebuffer_blit;
    const unsigned int textureName = object->getTextureID();
    if (FramebufferHoldsTexture(holder->GetFramebuffer(separate ? GL_DRAW_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT),
                                textureName) ||
        FramebufferHoldsTexture(holder->GetFramebuffer(separate ? GL_READ_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT),
                                textureName))
        return false;

    if (!EvictionPassNeedsNoClock(holder, false)) return false;
    const uint64_t now = GetTickCount64();
    const uint64_t lastUse = now - static_cast<uint32_t>(static_cast<uint32_t>(now) - record.nLastUseTime);
    // Counted before the bounds are read: of two passes at once, at least one sees the
    // other's record, and that one is the later of the two.
    LowerTo(nHotOldestIdle, lastUse);
    RaiseTo(nHotNewestIdle, lastUse);
    if (!AgeWalksFreeNothing(now)) return false;
    record.nRef = 0;
    std::memset(&texture, 0, sizeof(texture));
    return true;
}
