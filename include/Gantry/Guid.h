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

#if defined(__x86_64__)
static_assert(sizeof(_GUID) == 24, "_GUID layout");
static_assert(offsetof(_GUID, Data2) == 8 && offsetof(_GUID, Data3) == 10 && offsetof(_GUID, Data4) == 12,
              "_GUID field offsets");
#endif

#endif
