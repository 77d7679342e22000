// Pointer values that need every bit of the build's pointers, for tests of code that
// formats, orders or stores pointers: above 4 GiB on x86-64, where a cut to 32 bits
// shows; with the top bit set on 32-bit x86, where a signed conversion shows.
#ifndef GANTRY_TESTS_SUPPORT_POINTERWIDTH_H
#define GANTRY_TESTS_SUPPORT_POINTERWIDTH_H

#include <cstdint>

constexpr int kPointerBits = static_cast<int>(sizeof(void*) * 8);

// A made-up address of the build's full width; never dereferenced.
constexpr uintptr_t kFullWidthAddress =
    sizeof(void*) == 8 ? static_cast<uintptr_t>(0x7f12345678a0ull) : static_cast<uintptr_t>(0xf12345a0u);

// Whether a real address is one of the kind above.
inline bool NeedsFullWidth(uintptr_t address) {
    return sizeof(void*) == 8 ? (static_cast<uint64_t>(address) >> 32) != 0 : (address >> (kPointerBits - 1)) != 0;
}

#endif
