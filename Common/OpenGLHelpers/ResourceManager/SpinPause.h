// The processor's hint for a spin-wait loop: lets the other hardware thread of the core
// run and keeps the loop from flooding the memory system while it waits for a store.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_SPINPAUSE_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_SPINPAUSE_H

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

#endif
