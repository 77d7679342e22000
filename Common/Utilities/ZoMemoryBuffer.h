// ZoMemoryBuffer: an owning block of bytes (data, then size; not polymorphic). Copies copy the
// bytes; nothing throws: a failed allocation leaves the buffer empty. Ordered as a map key:
// byte by byte as signed 8-bit values, a proper prefix before the longer buffer.
#ifndef GANTRY_UTILITIES_ZOMEMORYBUFFER_H
#define GANTRY_UTILITIES_ZOMEMORYBUFFER_H

#include <cstdint>

class ZoMemoryBuffer {
public:
    ZoMemoryBuffer() = default;
    ZoMemoryBuffer(const char* data, uint64_t size) { init(data, size); }
    ZoMemoryBuffer(const ZoMemoryBuffer& other) { init(other.pData, other.nSize); }
    ZoMemoryBuffer(ZoMemoryBuffer&& other) noexcept;
    ZoMemoryBuffer& operator=(const ZoMemoryBuffer& other);
    ZoMemoryBuffer& operator=(ZoMemoryBuffer&& other) noexcept;
    ~ZoMemoryBuffer();

    // A block of `size` bytes with undefined contents. False, leaving the buffer empty, when the
    // size is 0 or the allocation failed.
    bool init(uint64_t size);
    // A copy of `size` bytes at `data` (which may lie inside this buffer). False, leaving the
    // buffer empty, for null data, size 0 or a failed allocation.
    bool init(const char* data, uint64_t size);
    void Clear();

    char* Data() { return pData; }
    const char* Data() const { return pData; }
    uint64_t Size() const { return nSize; }
    bool IsEmpty() const { return nSize == 0; }

    bool operator<(const ZoMemoryBuffer& other) const;
    bool operator==(const ZoMemoryBuffer& other) const;
    bool operator!=(const ZoMemoryBuffer& other) const { return !(*this == other); }

private:
    static char* Allocate(uint64_t size);
    void Adopt(char* block, uint64_t size);

    char* pData = nullptr;
    uint64_t nSize = 0;
};

#endif
