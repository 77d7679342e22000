// Interface identity record shared by the library and the effects that load it.
// The equality below is defined inline so that both sides compare identities the
// same way: the upper half of Data1 (present only where unsigned long is 64 bits)
// never takes part in a comparison.
#ifndef GANTRY_GUID_H
#define GANTRY_GUID_H

#include <stddef.h>
#include <stdint.h>

struct _GUID {
    unsigned long Data1;
    uint16_t Data2;
    uint16_t Data3;
    unsigned char Data4[8];
};

inline bool operator==(const _GUID& a, const _GUID& b) {
    if (static_cast<uint32_t>(a.Data1) != static_cast<uint32_t>(b.Data1) || a.Data2 != b.Data2 ||
        a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

inline bool operator!=(const _GUID& a, const _GUID& b) {
    return !(a == b);
}

// The layout effects compiled apart from the library rely on, for both builds: Data1 is an
// unsigned long, 8 bytes on x86-64 and 4 on 32-bit x86.
#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
#define GANTRY_GUID_LAYOUT(x86_64, i386) (x86_64)
#else
#define GANTRY_GUID_LAYOUT(x86_64, i386) (i386)
#endif
static_assert(sizeof(_GUID) == GANTRY_GUID_LAYOUT(24, 16), "_GUID size");
static_assert(sizeof(_GUID::Data1) == GANTRY_GUID_LAYOUT(8, 4), "_GUID::Data1 width");
static_assert(offsetof(_GUID, Data1) == 0, "_GUID::Data1 offset");
static_assert(offsetof(_GUID, Data2) == GANTRY_GUID_LAYOUT(8, 4), "_GUID::Data2 offset");
static_assert(offsetof(_GUID, Data3) == GANTRY_GUID_LAYOUT(10, 6), "_GUID::Data3 offset");
static_assert(offsetof(_GUID, Data4) == GANTRY_GUID_LAYOUT(12, 8), "_GUID::Data4 offset");
#undef GANTRY_GUID_LAYOUT
#endif

#endif
