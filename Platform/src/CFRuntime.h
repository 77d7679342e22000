// The common header of every CF object and the concrete object records.
#pragma once

#include <GantryPlatform/CoreFoundation.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace gantry::platform {

enum CFTypeIDs : CFTypeID {
    kNotATypeID = 0,
    kStringTypeID = 1,
    kNumberTypeID = 2,
    kBooleanTypeID = 3,
};

struct CFObject {
    explicit CFObject(CFTypeID typeID, bool isImmortal = false) : type(typeID), immortal(isImmortal) {}
    virtual ~CFObject() = default;
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;

    const CFTypeID type;
    const bool immortal; // constants: never counted, never freed
    mutable std::atomic<long> references{1};
};

// A CFTypeRef points at the object itself; CFObject is its first (primary)
// base, so the addresses agree.
inline const CFObject* AsObject(CFTypeRef ref) {
    return static_cast<const CFObject*>(ref);
}

} // namespace gantry::platform

struct __CFString final : gantry::platform::CFObject {
    __CFString(std::u16string units, bool isImmortal = false);

    const std::u16string utf16;
    std::string utf8;       // the same text in UTF-8 when utf8Valid
    bool utf8Valid = false; // false when the text holds a lone surrogate
    bool isASCII = false;
};

struct __CFNumber final : gantry::platform::CFObject {
    __CFNumber(CFNumberType numberType, int64_t value)
        : CFObject(gantry::platform::kNumberTypeID), type(numberType), isFloat(false), integer(value) {}
    __CFNumber(CFNumberType numberType, double value)
        : CFObject(gantry::platform::kNumberTypeID), type(numberType), isFloat(true), real(value) {}

    const CFNumberType type; // the type it was created with
    const bool isFloat;
    const int64_t integer = 0;
    const double real = 0.0;
};

struct __CFBoolean final : gantry::platform::CFObject {
    explicit __CFBoolean(bool v) : CFObject(gantry::platform::kBooleanTypeID, true), value(v) {}
    const bool value;
};

namespace gantry::platform {
bool StringsEqual(const __CFString& a, const __CFString& b);
bool NumbersEqual(const __CFNumber& a, const __CFNumber& b);
} // namespace gantry::platform
