// Numbers (64-bit integers or doubles) and the two booleans.

#include "CFRuntime.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

using namespace gantry::platform;

namespace {

// Creates immutable number objects from raw C values, reads them back in a requested width, and
// hands out the two shared booleans. KindOf first reduces the many type constants to six storage
// shapes, on which both creation and reading switch. Creation widens the value to a 64-bit integer
// or a double, and reading narrows it again through the Store helpers, whose result says whether
// the value survived exactly. AsNumber turns away null references and objects of another CF type
// before a field is touched.
enum class Kind { Int8, Int16, Int32, Int64, Float32, Float64 };

std::optional<Kind> KindOf(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return Kind::Int8;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return Kind::Int16;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return sizeof(int) == 4 ? Kind::Int32 : Kind::Int64;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        return Kind::Int64;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
        // The width of long differs between builds, so the caller's pointer is read or written as
        // 8 bytes where long has 8 and as 4 otherwise.
        return sizeof(long) == 8 ? Kind::Int64 : Kind::Int32;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return Kind::Float32;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
        return Kind::Float64;
    default:
        return std::nullopt;
    }
}

// Copying bytes lets the caller's pointer be unaligned, which a cast and dereference would not
// allow.
template <typename T> T Load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T> void Store(void* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

// Integer out of an integer or a real: clamped to T's range, reals truncated
// toward zero; exact when nothing was lost.
template <typename T> bool StoreInteger(const __CFNumber& n, void* out) {
    constexpr int64_t lo = std::numeric_limits<T>::min();
    constexpr int64_t hi = std::numeric_limits<T>::max();
    if (!n.isFloat) {
        // Reading 300 as Int8 stores 127 and returns false; reading 100 stores 100 and returns
        // true.
        const int64_t v = n.integer < lo ? lo : (n.integer > hi ? hi : n.integer);
        Store<T>(out, static_cast<T>(v));
        return v == n.integer;
    }
    // NaN must be caught first: it fails both range comparisons below and would reach an undefined
    // conversion to an integer.
    if (std::isnan(n.real)) {
        Store<T>(out, 0);
        return false;
    }
    // Truncating before the range check keeps 127.9 in range for Int8: it stores 127 and returns
    // false because the fraction was lost. Infinities stay infinite and are clamped.
    const double truncated = std::trunc(n.real);
    // Both bounds are compared as long double, which holds every int64_t.
    if (static_cast<long double>(truncated) < static_cast<long double>(lo)) {
        Store<T>(out, static_cast<T>(lo));
        return false;
    }
    // For Int64 the bound 2^63 - 1 would round up to 2^63 as a double, and a real of exactly 2^63
    // would pass the check and overflow the cast.
    if (static_cast<long double>(truncated) > static_cast<long double>(hi)) {
        Store<T>(out, static_cast<T>(hi));
        return false;
    }
    Store<T>(out, static_cast<T>(truncated));
    return truncated == n.real;
}

// Whether an integer has at most `digits` significant bits, so that a binary floating
// type with that many mantissa digits holds it exactly. Decided on the integer, not by
// comparing the converted value: the x87 unit of the 32-bit build keeps a conversion's
// result wider than double, and 2^53 + 1 would compare equal to itself.
bool FitsMantissa(int64_t value, int digits) {
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude 2^63
    // has no signed form.
    uint64_t bits = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Trailing zero bits only raise the exponent. For float (24 digits), 2^24 + 2 halves to 2^23 +
    // 1 and fits, while 2^24 + 1 keeps 25 bits and does not. The zero test ends the loop for the
    // value 0.
    while (bits != 0 && (bits & 1) == 0)
        bits >>= 1;
    return (bits >> digits) == 0;
}

bool StoreFloat32(const __CFNumber& n, void* out) {
    if (!n.isFloat) {
        Store<float>(out, static_cast<float>(n.integer));
        return FitsMantissa(n.integer, std::numeric_limits<float>::digits);
    }
    if (std::isnan(n.real)) {
        Store<float>(out, std::numeric_limits<float>::quiet_NaN());
        return true;
    }
    // Converting a finite double beyond float's range is undefined, so 1e39 is stored as infinity
    // and reported as inexact. A real that is already infinite passes by and counts as exact.
    if (std::isfinite(n.real) && std::fabs(n.real) > std::numeric_limits<float>::max()) {
        const float infinity = std::numeric_limits<float>::infinity();
        Store<float>(out, n.real > 0 ? infinity : -infinity);
        return false;
    }
    const float f = static_cast<float>(n.real);
    Store<float>(out, f);
    // Converting back shows the loss: 0.5 returns true, 0.1 returns false.
    return static_cast<double>(f) == n.real || std::isinf(n.real);
}

bool StoreFloat64(const __CFNumber& n, void* out) {
    if (n.isFloat) {
        Store<double>(out, n.real);
        return true;
    }
    Store<double>(out, static_cast<double>(n.integer));
    return FitsMantissa(n.integer, std::numeric_limits<double>::digits);
}

const __CFNumber* AsNumber(CFNumberRef number) {
    return number && CFGetTypeID(number) == kNumberTypeID ? number : nullptr;
}

} // namespace

namespace gantry::platform {

// Equality ignores the creation type, so an Int8 1 equals a double 1.0. Two integers are compared
// directly; as soon as one side is a real, both are widened to long double.
bool NumbersEqual(const __CFNumber& a, const __CFNumber& b) {
    if (!a.isFloat && !b.isFloat) return a.integer == b.integer;
    const long double x = a.isFloat ? a.real : static_cast<long double>(a.integer);
    const long double y = b.isFloat ? b.real : static_cast<long double>(b.integer);
    return x == y;
}

} // namespace gantry::platform

extern "C" {

CFTypeID CFNumberGetTypeID(void) {
    return kNumberTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    const std::optional<Kind> kind = KindOf(type);
    if (!kind || !valuePtr) return nullptr;
    switch (*kind) {
    case Kind::Int8:
        // The explicit int64_t selects the integer constructor; a bare int8_t would convert
        // equally well to int64_t or double and be ambiguous.
        return new (std::nothrow) __CFNumber(type, int64_t{Load<int8_t>(valuePtr)});
    case Kind::Int16:
        return new (std::nothrow) __CFNumber(type, int64_t{Load<int16_t>(valuePtr)});
    case Kind::Int32:
        return new (std::nothrow) __CFNumber(type, int64_t{Load<int32_t>(valuePtr)});
    case Kind::Int64:
        return new (std::nothrow) __CFNumber(type, Load<int64_t>(valuePtr));
    case Kind::Float32:
        return new (std::nothrow) __CFNumber(type, static_cast<double>(Load<float>(valuePtr)));
    case Kind::Float64:
        return new (std::nothrow) __CFNumber(type, Load<double>(valuePtr));
    }
    return nullptr;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const __CFNumber* n = AsNumber(number);
    // This is the number type given at creation, which hides the CF type ID of the same name in
    // the base class. Anything but a number gives 0.
    return n ? n->type : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const __CFNumber* n = AsNumber(number);
    return n && n->isFloat;
}

// False has two meanings: nothing was written because an argument was unusable, or a clamped or
// rounded value was written.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    const __CFNumber* n = AsNumber(number);
    const std::optional<Kind> kind = KindOf(type);
    if (!n || !kind || !valuePtr) return false;
    switch (*kind) {
    case Kind::Int8:
        return StoreInteger<int8_t>(*n, valuePtr);
    case Kind::Int16:
        return StoreInteger<int16_t>(*n, valuePtr);
    case Kind::Int32:
        return StoreInteger<int32_t>(*n, valuePtr);
    case Kind::Int64:
        return StoreInteger<int64_t>(*n, valuePtr);
    case Kind::Float32:
        return StoreFloat32(*n, valuePtr);
    case Kind::Float64:
        return StoreFloat64(*n, valuePtr);
    }
    return false;
}

CFTypeID CFBooleanGetTypeID(void) {
    return kBooleanTypeID;
}

// Function-local statics are built once even when threads race here. CFEqual relies on there being
// just these two objects, because it tells booleans apart by address.
CFBooleanRef __CFBooleanGetConstant(Boolean value) {
    static const __CFBoolean* const yes = new __CFBoolean(true);
    static const __CFBoolean* const no = new __CFBoolean(false);
    return value ? yes : no;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    return boolean && CFGetTypeID(boolean) == kBooleanTypeID && boolean->value;
}

} // extern "C"
