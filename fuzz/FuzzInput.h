// Shared pieces of the fuzz targets: the input taken apart into heap blocks of exactly the
// size of each piece, so that AddressSanitizer reports a read one byte past any of them, and
// a check that aborts with a message (libFuzzer then keeps the input as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// A copy of bytes in a block of exactly that size (an empty piece is a block of size 0,
// never null, and any read of it is reported).
class HeapBytes {
public:
    HeapBytes(const uint8_t* data, size_t size) : pBlock(new char[size]), nSize(size) {
        if (size) std::memcpy(pBlock.get(), data, size);
    }
    const char* Data() const { return pBlock.get(); }
    size_t Size() const { return nSize; }
    std::string String() const { return std::string(pBlock.get(), nSize); }

private:
    std::unique_ptr<char[]> pBlock;
    size_t nSize;
};

// Reads the input front to back: small integers, then pieces of a given or the remaining size.
class FuzzReader {
public:
    FuzzReader(const uint8_t* data, size_t size) : pData(data), nLeft(size) {}
    size_t Left() const { return nLeft; }
    uint8_t Byte() {
        if (!nLeft) return 0;
        --nLeft;
        return *pData++;
    }
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | Byte();
        return value;
    }
    HeapBytes Piece(size_t size) {
        if (size > nLeft) size = nLeft;
        HeapBytes piece(pData, size);
        pData += size;
        nLeft -= size;
        return piece;
    }
    HeapBytes Rest() { return Piece(nLeft); }

private:
    const uint8_t* pData;
    size_t nLeft;
};

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
