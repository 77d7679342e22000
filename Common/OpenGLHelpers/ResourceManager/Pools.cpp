// Pool records, the search for an idle object, the destruction of one record's object,
// shader-source identities, the pixel-format counts and the millisecond clock.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/MachTime.h>

#include <climits>
#include <cstring>

#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "Common/OpenGLHelpers/PixelFormatTable.h"

namespace {

// The time base is fixed for the life of the process: read it once.
mach_timebase_info_data_t HostTimebase() {
    mach_timebase_info_data_t timebase{1, 1};
    if (mach_timebase_info(&timebase) != KERN_SUCCESS || timebase.denom == 0 || timebase.numer == 0)
        timebase = {1, 1};
    return timebase;
}

} // namespace

uint64_t GetTickCount64() {
    static const mach_timebase_info_data_t timebase = HostTimebase();
    // The tick's clock: a count of milliseconds needs no finer one, and every operation
    // reads it. Every tick count comes from here, so no record is stamped ahead of a
    // later reading.
    uint64_t nanoseconds = mach_approximate_time();
    // The time base is 1/1 on every host we run on; the scaling is skipped then.
    if (timebase.numer != timebase.denom) nanoseconds = nanoseconds * timebase.numer / timebase.denom;
    return nanoseconds / 1000000u;
}

uint32_t GetTickCount() {
    return static_cast<uint32_t>(GetTickCount64());
}

// ---- Records

void GLResourceBasicInfo::BaseInit(GLContext ctx, const char* name) {
    BaseInit(ctx, name, GetTickCount());
}

void GLResourceBasicInfo::BaseInit(GLContext ctx, const char* name, uint32_t now) {
    context = ctx;
    nRef = 1;
    nLastUseTime = now;
    const size_t length = std::strlen(name);
    const size_t kept = length < static_cast<size_t>(kNameCapacity) ? length : kNameCapacity;
    std::memcpy(szName, name, kept);
    szName[kept] = '\0';
    if (length > static_cast<size_t>(kNameCapacity))
        sLongName.assign(name, length);
    else
        sLongName.clear();
    CalculateResourceSize();
}

uint32_t GLResourceBasicInfo::CalculateResourceSize() {
    nResourceSize = 0;
    return nResourceSize;
}

uint32_t TextureData::CalculateResourceSize() {
    nResourceSize = pObject ? pObject->GetUsingMemorySize() : 0;
    return nResourceSize;
}

uint32_t BufferData::CalculateResourceSize() {
    // Signed division truncating toward zero; creation refuses negative sizes.
    const int kilobytes = info.nSize / 1024;
    nResourceSize = kilobytes > 0 ? static_cast<uint32_t>(kilobytes) : 0;
    return nResourceSize;
}

uint32_t RenderBufferData::CalculateResourceSize() {
    const int kilobytes = pObject ? pObject->GetUsingMemorySize() : 0;
    nResourceSize = kilobytes > 0 ? static_cast<uint32_t>(kilobytes) : 0;
    return nResourceSize;
}

// ---- Pools

template <class Record, class InfoRec, class Object>
bool ResourceManagerGL::FindUnusedResource(std::vector<Record>& pool, Object*& out, GLContext context,
                                           InfoRec info, const char* name, bool* pbNeedInit) {
    if (!name) name = ""; // direct callers; the creations pass no null name
    // The first idle match in pool order; the index looks only where one can be.
    const long place = IndexOf<Record>().FirstIdleMatch(pool, context, info, name);
    const bool found = place != PoolIndex<Record>::kNone;
    bool contentsLost = false;
    if (found) {
        Record& record = pool[static_cast<size_t>(place)];
        out = record.pObject;
        record.nRef = 1;
        record.nLastUseTime = OperationTime32();
        contentsLost = record.bContentsLost;
    }
    if (pbNeedInit) *pbNeedInit = !(found && name[0] != '\0' && !contentsLost);
    return found;
}

template <class Record>
void ResourceManagerGL::AddRecord(std::vector<Record>& pool, Record& record, GLContextHolder* holder,
                                  const char* name) {
    record.BaseInit(SharedContextFromCurContext(holder), name, OperationTime32());
    if (record.bInvalid) record.nResourceSize = 0;
    AddToCacheSize(record.nResourceSize);
    IndexOf<Record>().Append(pool, std::move(record));
}

uint64_t ResourceManagerGL::OperationTime() {
    // Outside the lock (a direct call) there is no operation to share a reading with.
    if (!pManagerLock || !pManagerLock->HeldByCaller()) return GetTickCount64();
    const uint64_t holding = pManagerLock->Holdings();
    if (holding != nOperationHolding) {
        nOperationTime = GetTickCount64();
        nOperationHolding = holding;
    }
    return nOperationTime;
}

template <class Record> void ResourceManagerGL::FreeAndDeleteResource(Record& record) {
    SubtractFromCacheSize(record.nResourceSize);
    if (record.pObject) {
        record.pObject->Free();
        delete record.pObject;
    }
    record.pObject = nullptr;
}

void ResourceManagerGL::AddToCacheSize(uint32_t kilobytes) {
    const int64_t sum = static_cast<int64_t>(nCurrentCacheSize) + kilobytes;
    nCurrentCacheSize = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

void ResourceManagerGL::SubtractFromCacheSize(uint32_t kilobytes) {
    const int64_t difference = static_cast<int64_t>(nCurrentCacheSize) - kilobytes;
    nCurrentCacheSize = difference < INT_MIN ? INT_MIN : static_cast<int>(difference);
}

ShaderTextIdentities::Handle ResourceManagerGL::GetCodeID(const char* code, int length) {
    if (!code || length < 0) return {};
    const size_t size = length == 0 ? std::strlen(code) : static_cast<size_t>(length);
    return mapCodeIds.Acquire(code, size);
}

int ResourceManagerGL::PixelFormatToCPUBytesCount(unsigned int format) {
    return PixelFormatInfo(format).nCPUBytes;
}

int ResourceManagerGL::PixelFormatToGPUBitsCount(unsigned int format) {
    return PixelFormatInfo(format).nGPUBits;
}

// One instance per record type.
#define GANTRY_POOL_INSTANCES(Record, Object)                                                                \
    template bool ResourceManagerGL::FindUnusedResource<Record, Record::InfoRec, Object>(                    \
        std::vector<Record>&, Object*&, GLContext, Record::InfoRec, const char*, bool*);                     \
    template void ResourceManagerGL::AddRecord<Record>(std::vector<Record>&, Record&, GLContextHolder*,      \
                                                       const char*);                                         \
    template void ResourceManagerGL::FreeAndDeleteResource<Record>(Record&);

GANTRY_POOL_INSTANCES(TextureData, GLTexture)
GANTRY_POOL_INSTANCES(BufferData, GLBuffer)
GANTRY_POOL_INSTANCES(ShaderData, GLShader)
GANTRY_POOL_INSTANCES(FBOData, GLFrameBufferObject)
GANTRY_POOL_INSTANCES(RenderBufferData, GLRenderBufferImage)
GANTRY_POOL_INSTANCES(QueryObjectData, GLQueryObject)

#undef GANTRY_POOL_INSTANCES
