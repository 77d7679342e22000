/*
 * Manages one malloc block and its byte count. Filling the buffer runs through Allocate, which
 * gives null for a size it refuses, and Adopt, which frees the old block and keeps pointer and
 * size in step, so a null block goes with size 0. Moves bypass both and hand the pointer over
 * directly.
 */
#include "Common/Utilities/ZoMemoryBuffer.h"

#include "Common/Utilities/MemorySize.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

ZoMemoryBuffer::ZoMemoryBuffer(ZoMemoryBuffer&& other) noexcept : pData(other.pData), nSize(other.nSize) {
    // The source gives up the block here, or both destructors would free it.
    other.pData = nullptr;
    other.nSize = 0;
}

ZoMemoryBuffer& ZoMemoryBuffer::operator=(const ZoMemoryBuffer& other) {
    // init copies before it frees, so the self test only saves a needless copy.
    if (this != &other) init(other.pData, other.nSize);
    return *this;
}

ZoMemoryBuffer& ZoMemoryBuffer::operator=(ZoMemoryBuffer&& other) noexcept {
    if (this != &other) {
        std::free(pData);
        pData = other.pData;
        nSize = other.nSize;
        other.pData = nullptr;
        other.nSize = 0;
    }
    return *this;
}

ZoMemoryBuffer::~ZoMemoryBuffer() {
    std::free(pData);
}

char* ZoMemoryBuffer::Allocate(uint64_t size) {
    // Sizes beyond what an object may span are refused before the allocator sees them.
    if (size == 0 || size > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max())) return nullptr;
    return static_cast<char*>(std::malloc(MemorySize(size)));
}

void ZoMemoryBuffer::Adopt(char* block, uint64_t size) {
    std::free(pData);
    pData = block;
    nSize = block ? size : 0;
}

void ZoMemoryBuffer::Clear() {
    Adopt(nullptr, 0);
}

bool ZoMemoryBuffer::init(uint64_t size) {
    Adopt(Allocate(size), size);
    return pData != nullptr;
}

bool ZoMemoryBuffer::init(const char* data, uint64_t size) {
    if (!data) {
        Clear();
        return false;
    }
    // Copied before the old block goes, in case `data` points into it.
    char* block = Allocate(size);
    if (block) std::memcpy(block, data, MemorySize(size));
    Adopt(block, size);
    return block != nullptr;
}

bool ZoMemoryBuffer::operator<(const ZoMemoryBuffer& other) const {
    const uint64_t common = nSize < other.nSize ? nSize : other.nSize;
    for (uint64_t i = 0; i < common; ++i) {
        // As signed values, byte 0x80 is -128 and sorts before 0x01, where memcmp would put it
        // after.
        const signed char a = static_cast<signed char>(pData[i]);
        const signed char b = static_cast<signed char>(other.pData[i]);
        if (a != b) return a < b;
    }
    return nSize < other.nSize;
}

bool ZoMemoryBuffer::operator==(const ZoMemoryBuffer& other) const {
    // Size 0 is settled first because the pointers are null then.
    return nSize == other.nSize && (nSize == 0 || std::memcmp(pData, other.pData, MemorySize(nSize)) == 0);
}
