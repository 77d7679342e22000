// Reference counting, type identities and equality of CF objects.

#include "CFRuntime.h"

#include <climits>

using namespace gantry::platform;

extern "C" {

// Counts references to CF objects and compares them by the type ID in their common header,
// treating null as harmless and leaving immortal constants uncounted.
CFTypeID CFGetTypeID(CFTypeRef object) {
    return object ? AsObject(object)->type : kNotATypeID;
}

CFTypeRef CFRetain(CFTypeRef object) {
    if (object && !AsObject(object)->immortal)
        AsObject(object)->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object) {
    if (!object || AsObject(object)->immortal) return;
    // The old count 1 marks the last owner. Acquire-release ordering makes other threads' earlier
    // use of the object finish before the delete, which runs the concrete type's virtual
    // destructor.
    if (AsObject(object)->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete AsObject(object);
}

CFIndex CFGetRetainCount(CFTypeRef object) {
    if (!object) return 0;
    return AsObject(object)->immortal ? LONG_MAX : AsObject(object)->references.load();
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (!a || !b) return false;
    // Identity comes first, so a NaN number equals itself here although NumbersEqual would say no.
    if (a == b) return true;
    if (AsObject(a)->type != AsObject(b)->type) return false;
    switch (AsObject(a)->type) {
    case kStringTypeID:
        return StringsEqual(*static_cast<const __CFString*>(a), *static_cast<const __CFString*>(b));
    case kNumberTypeID:
        return NumbersEqual(*static_cast<const __CFNumber*>(a), *static_cast<const __CFNumber*>(b));
    default:
        // Booleans are two shared objects, so distinct pointers differ.
        return false;
    }
}

} // extern "C"
