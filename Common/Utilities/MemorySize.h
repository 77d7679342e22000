// The string and buffer classes count in uint64_t, the C and C++ libraries in size_t. The
// size of anything that exists in memory fits size_t on every target (the classes' Allocate
// refuses more than PTRDIFF_MAX), so the narrowing is exact; MemorySize is where it is made.
#pragma once

#include <cstddef>
#include <cstdint>

inline size_t MemorySize(uint64_t size) {
    return static_cast<size_t>(size);
}
