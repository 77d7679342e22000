// Atomic 32-bit counters (sequentially consistent).

#include <GantryPlatform/Multiprocessing.h>

extern "C" {

SInt32 AddAtomic(SInt32 amount, SInt32* value) {
    if (!value) return 0;
    // Wraps modulo 2^32 like the hardware instruction, without signed
    // overflow.
    return __atomic_fetch_add(value, amount, __ATOMIC_SEQ_CST);
}

SInt32 IncrementAtomic(SInt32* value) {
    return AddAtomic(1, value);
}

SInt32 DecrementAtomic(SInt32* value) {
    return AddAtomic(-1, value);
}

} // extern "C"
