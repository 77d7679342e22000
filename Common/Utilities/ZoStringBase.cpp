/*
 * Implements the storage, comparison, search and number conversions that the narrow and wide
 * string classes share, calling ZoCharTraits where the two character types need different C
 * functions. New content follows one path: Allocate a block, fill and terminate it, then Adopt it,
 * which frees the old array only at that point, so the source text may overlap the string. An
 * empty string holds a null pointer, so code that reads the characters checks the size first or
 * goes through ConstData. Results of type Derived are built as new objects and returned by value.
 */
#include "Common/Utilities/ZoStringBase.h"

#include "Common/Utilities/MemorySize.h"
#include "Common/Utilities/ZoCharTraits.h"
#include "Common/Utilities/ZoString.h"
#include "Common/Utilities/ZoUnicodeString.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// Turns a plain argument list into the va_list that Format takes, so that FormatNumber can pass a
// single value.
template <typename Char> int FormatInto(Char* buffer, size_t size, const Char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ZoCharTraits<Char>::Format(buffer, size, format, args);
    va_end(args);
    return result;
}

} // namespace

template <typename Char, typename Derived>
ZoStringBase<Char, Derived>::ZoStringBase(ZoStringBase&& other) noexcept
    : nSize(other.nSize), pData(other.pData) {
    // Leaves the source a valid empty string; with the pointer still set, both objects would free
    // the same array.
    other.nSize = 0;
    other.pData = nullptr;
}

template <typename Char, typename Derived>
ZoStringBase<Char, Derived>& ZoStringBase<Char, Derived>::operator=(const ZoStringBase& other) {
    // init copies before releasing, so self-assignment would work without the test, at the price
    // of a copy.
    if (this != &other) init(other.pData, other.nSize);
    return *this;
}

template <typename Char, typename Derived>
ZoStringBase<Char, Derived>& ZoStringBase<Char, Derived>::operator=(ZoStringBase&& other) noexcept {
    // Needed here, unlike in the copy: moving a string onto itself would free the array and then
    // keep the pointer to it.
    if (this != &other) {
        Release(pData);
        nSize = other.nSize;
        pData = other.pData;
        other.nSize = 0;
        other.pData = nullptr;
    }
    return *this;
}

template <typename Char, typename Derived> ZoStringBase<Char, Derived>::~ZoStringBase() {
    Release(pData);
}

template <typename Char, typename Derived> Char* ZoStringBase<Char, Derived>::Allocate(uint64_t size) {
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()) / sizeof(Char);
    // Dividing the limit by the character size first keeps (size + 1) * sizeof(Char) from
    // overflowing. With 4-byte characters the largest size accepted is a quarter of the ptrdiff_t
    // maximum, less one for the terminator.
    if (size >= limit) return nullptr;
    return static_cast<Char*>(std::malloc(MemorySize((size + 1) * sizeof(Char))));
}

template <typename Char, typename Derived> void ZoStringBase<Char, Derived>::Release(Char* block) {
    std::free(block);
}

// Expects a non-null block whenever size is not 0, which callers ensure by testing Allocate's
// result. With size 0 the block is freed instead of kept, because an empty string owns no array.
template <typename Char, typename Derived>
void ZoStringBase<Char, Derived>::Adopt(Char* block, uint64_t size) {
    Release(pData);
    pData = size == 0 ? nullptr : block;
    nSize = size;
    if (size == 0) Release(block);
}

template <typename Char, typename Derived> void ZoStringBase<Char, Derived>::Clear() {
    Release(pData);
    pData = nullptr;
    nSize = 0;
}

template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::init(const Char* text, uint64_t length) {
    if (!text || length == 0) {
        Clear();
        return true;
    }
    // Only maxLen measures the text, and so stops at its first zero; an explicit length copies
    // zero characters like any others.
    if (length == maxLen) length = ZoCharTraits<Char>::Length(text);
    if (length == 0) {
        Clear();
        return true;
    }
    // The text may lie inside the current array: copy before releasing it.
    Char* block = Allocate(length);
    if (!block) {
        Clear();
        return false;
    }
    std::memcpy(block, text, MemorySize(length * sizeof(Char)));
    block[length] = Char(0);
    Adopt(block, length);
    return true;
}

template <typename Char, typename Derived> const Char* ZoStringBase<Char, Derived>::ConstData() const {
    // Lets C functions that need a terminated string, such as the sscanf in GetGUID, run on an
    // empty string.
    return pData ? pData : ZoCharTraits<Char>::EmptyText();
}

template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::Equals(const Derived& other) const {
    const ZoStringBase& that = other;
    // memcmp must not be given the null pointers of two empty strings, hence the size test before
    // it.
    return nSize == that.nSize && (nSize == 0 || std::memcmp(pData, that.pData, MemorySize(nSize * sizeof(Char))) == 0);
}

template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::EqualsIgnoreCase(const Derived& other) const {
    const ZoStringBase& that = other;
    // Equal sizes also keep the loop inside both arrays.
    if (nSize != that.nSize) return false;
    for (uint64_t i = 0; i < nSize; ++i)
        if (ZoCharTraits<Char>::ToLower(pData[i]) != ZoCharTraits<Char>::ToLower(that.pData[i])) return false;
    return true;
}

template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::operator<(const Derived& other) const {
    const ZoStringBase& that = other;
    // Size decides before content, so "ab" sorts before "b". This is a consistent order for map
    // keys but not an alphabetical one.
    if (nSize != that.nSize) return nSize > that.nSize;
    for (uint64_t i = 0; i < nSize; ++i) {
        // Ordered as strncmp / wcsncmp order them: 8-bit characters as unsigned values, wide
        // characters as wchar_t values.
        using Unit = typename std::conditional<sizeof(Char) == 1, unsigned char, Char>::type;
        // Byte 0xC3 counts as 195 here and sorts after 'z' (122); as a signed char it would be -61
        // and sort before it.
        const Unit a = static_cast<Unit>(pData[i]);
        const Unit b = static_cast<Unit>(that.pData[i]);
        if (a != b) return a < b;
    }
    return false;
}

template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::AppendCharacters(const Char* text, uint64_t length) {
    // Returning here also keeps the null pointer of an empty argument away from memcpy.
    if (length == 0) return true;
    // Guards the sum nSize + length against wrapping, which would otherwise get a block too small
    // for the copies below.
    if (length > maxLen - 1 - nSize) return false;
    Char* block = Allocate(nSize + length);
    if (!block) return false;
    if (nSize) std::memcpy(block, pData, MemorySize(nSize * sizeof(Char)));
    // `text` may be this string's own array; it stays valid until Adopt below.
    std::memcpy(block + nSize, text, MemorySize(length * sizeof(Char)));
    block[nSize + length] = Char(0);
    Adopt(block, nSize + length);
    return true;
}

template <typename Char, typename Derived> bool ZoStringBase<Char, Derived>::Append(const Derived& other) {
    const ZoStringBase& that = other;
    return AppendCharacters(that.pData, that.nSize);
}

template <typename Char, typename Derived> bool ZoStringBase<Char, Derived>::Append(const Char* text) {
    if (!text) return true;
    return AppendCharacters(text, ZoCharTraits<Char>::Length(text));
}

template <typename Char, typename Derived>
Derived& ZoStringBase<Char, Derived>::operator+=(const Derived& other) {
    // Append's result is dropped, so a caller that must know about a failed allocation calls
    // Append itself.
    Append(other);
    return static_cast<Derived&>(*this);
}

template <typename Char, typename Derived>
Derived& ZoStringBase<Char, Derived>::operator+=(const Char* text) {
    Append(text);
    return static_cast<Derived&>(*this);
}

template <typename Char, typename Derived>
Derived ZoStringBase<Char, Derived>::operator+(const Derived& other) const {
    Derived result(static_cast<const Derived&>(*this));
    result.Append(other);
    return result;
}

template <typename Char, typename Derived>
Derived ZoStringBase<Char, Derived>::operator+(const Char* text) const {
    Derived result(static_cast<const Derived&>(*this));
    result.Append(text);
    return result;
}

template <typename Char, typename Derived>
Derived ZoStringBase<Char, Derived>::Substr(uint64_t position, uint64_t length) const {
    Derived result;
    // Also covers the empty string, whose null pointer must not be offset.
    if (position >= nSize) return result;
    const uint64_t available = nSize - position;
    // Clamping turns the default maxLen into the real remainder, so init does not measure and zero
    // characters are kept. On "hello", Substr(3, 10) has 2 characters available and gives "lo".
    result.init(pData + position, length < available ? length : available);
    return result;
}

// Checks no bounds: the caller must ensure that position plus the pattern's size does not exceed
// this string's size. Find and FindLast do so through their loop limits.
template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::MatchesAt(uint64_t position, const Derived& pattern,
                                            bool ignoreCase) const {
    const ZoStringBase& that = pattern;
    if (!ignoreCase)
        return that.nSize == 0 || std::memcmp(pData + position, that.pData, MemorySize(that.nSize * sizeof(Char))) == 0;
    for (uint64_t i = 0; i < that.nSize; ++i)
        if (ZoCharTraits<Char>::ToLower(pData[position + i]) != ZoCharTraits<Char>::ToLower(that.pData[i]))
            return false;
    return true;
}

template <typename Char, typename Derived>
uint64_t ZoStringBase<Char, Derived>::Find(const Derived& pattern, uint64_t start, bool ignoreCase) const {
    const ZoStringBase& that = pattern;
    // The size test must come before the loop, since nSize - that.nSize is unsigned and would wrap
    // for a longer pattern. A start at or past the end finds nothing, even for an empty pattern.
    if (that.nSize > nSize || start >= nSize) return maxLen;
    for (uint64_t position = start; position <= nSize - that.nSize; ++position)
        if (MatchesAt(position, pattern, ignoreCase)) return position;
    return maxLen;
}

template <typename Char, typename Derived>
uint64_t ZoStringBase<Char, Derived>::FindLast(const Derived& pattern, bool ignoreCase) const {
    const ZoStringBase& that = pattern;
    if (that.nSize > nSize) return maxLen;
    // The counter starts one above the last possible position because the condition lowers it
    // before the body runs; that way position 0 is tested and the unsigned value does not wrap
    // inside the loop. For size 5 and a pattern of 2 it starts at 4 and tests 3, 2, 1 and 0.
    for (uint64_t position = nSize - that.nSize + 1; position-- > 0;)
        if (MatchesAt(position, pattern, ignoreCase)) return position;
    return maxLen;
}

template <typename Char, typename Derived>
uint64_t ZoStringBase<Char, Derived>::IndexOf(const Derived& pattern, uint64_t start) const {
    return Find(pattern, start, false);
}

template <typename Char, typename Derived>
uint64_t ZoStringBase<Char, Derived>::IndexOfIgnoreCase(const Derived& pattern, uint64_t start) const {
    return Find(pattern, start, true);
}

template <typename Char, typename Derived>
uint64_t ZoStringBase<Char, Derived>::IndexLastOf(const Derived& pattern) const {
    return FindLast(pattern, false);
}

template <typename Char, typename Derived>
uint64_t ZoStringBase<Char, Derived>::IndexLastOfIgnoreCase(const Derived& pattern) const {
    return FindLast(pattern, true);
}

template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::EndsWith(const Derived& pattern) const {
    const ZoStringBase& that = pattern;
    // An empty pattern counts as no ending, and the size test keeps the subtraction below from
    // wrapping.
    if (that.nSize == 0 || that.nSize > nSize) return false;
    // Starting at the last position where the pattern fits leaves Find one place to test: for size
    // 8 and a pattern of 3, only position 5.
    return IndexOf(pattern, nSize - that.nSize) != maxLen;
}

// Copies the stretches between matches and the replacements into a growing buffer, with done
// marking the first original character not yet handled. Matches do not overlap: in "aaa",
// replacing "aa" by "b" finds position 0, sets done to 2, finds no more and adds the last "a",
// giving "ba".
template <typename Char, typename Derived>
Derived ZoStringBase<Char, Derived>::Replace(const Derived& pattern, const Derived& replacement) const {
    const ZoStringBase& what = pattern;
    const ZoStringBase& with = replacement;
    if (what.nSize == 0) return static_cast<const Derived&>(*this);
    // One pass over the original: resuming after the inserted text in the growing result is the
    // same as resuming after the matched text here.
    try {
        std::basic_string<Char> result;
        uint64_t done = 0;
        for (uint64_t found = IndexOf(pattern, 0); found != maxLen; found = IndexOf(pattern, done)) {
            result.append(pData + done, MemorySize(found - done));
            if (with.nSize) result.append(with.pData, MemorySize(with.nSize));
            done = found + what.nSize;
        }
        if (done < nSize) result.append(pData + done, MemorySize(nSize - done));
        Derived out;
        out.init(result.data(), result.size());
        return out;
    } catch (const std::bad_alloc&) {
        // std::basic_string throws where the rest of the class reports failure by value, so both
        // exceptions end here as an empty string.
        return Derived();
    } catch (const std::length_error&) {
        return Derived();
    }
}

// Changes a copy in place, one character for one, so the size and terminator stay as they are. If
// the copy could not be allocated, it is empty and the loop does nothing.
template <typename Char, typename Derived>
template <typename Map>
Derived ZoStringBase<Char, Derived>::MapCharacters(Map map) const {
    Derived result(static_cast<const Derived&>(*this));
    ZoStringBase& out = result;
    for (uint64_t i = 0; i < out.nSize; ++i)
        out.pData[i] = map(out.pData[i]);
    return result;
}

template <typename Char, typename Derived> Derived ZoStringBase<Char, Derived>::ToLower() const {
    return MapCharacters([](Char c) { return ZoCharTraits<Char>::ToLower(c); });
}

template <typename Char, typename Derived> Derived ZoStringBase<Char, Derived>::ToUpper() const {
    return MapCharacters([](Char c) { return ZoCharTraits<Char>::ToUpper(c); });
}

// Shared front end of GetLong and GetULong: skips white space, takes one optional sign and reads
// digits until the first other character, so " -12ab" gives negative and 12. The magnitude is
// written only on success.
template <typename Char, typename Derived>
bool ZoStringBase<Char, Derived>::ParseInteger(bool* negative, uint64_t* magnitude) const {
    uint64_t i = 0;
    while (i < nSize && ZoCharTraits<Char>::IsSpace(pData[i]))
        ++i;
    *negative = false;
    if (i < nSize && (pData[i] == Char('+') || pData[i] == Char('-'))) {
        *negative = pData[i] == Char('-');
        ++i;
    }
    const uint64_t firstDigit = i;
    // Saturates well above every 32-bit magnitude, so an overlong number stays out of range.
    const uint64_t cap = static_cast<uint64_t>(1) << 40;
    uint64_t value = 0;
    for (; i < nSize && pData[i] >= Char('0') && pData[i] <= Char('9'); ++i) {
        value = value * 10 + static_cast<uint64_t>(pData[i] - Char('0'));
        // Capped after each digit, value stays at or below 2^40 before the next multiplication, so
        // value * 10 + 9 cannot overflow 64 bits however many digits follow.
        if (value > cap) value = cap;
    }
    // A lone sign or blank text has moved i but read no digit, so it counts as nothing converted.
    if (i == firstDigit) return false;
    *magnitude = value;
    return true;
}

template <typename Char, typename Derived>
int32_t ZoStringBase<Char, Derived>::GetLong(int32_t defaultValue) const {
    bool negative;
    uint64_t magnitude;
    if (!ParseInteger(&negative, &magnitude)) return defaultValue;
    if (negative) {
        const uint64_t limit = static_cast<uint64_t>(INT32_MAX) + 1;
        // The limit is 2147483648, one more than INT32_MAX. That magnitude does not fit an int32_t
        // before negation, so it is answered with INT32_MIN directly.
        return magnitude >= limit ? INT32_MIN : -static_cast<int32_t>(magnitude);
    }
    return magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(magnitude);
}

template <typename Char, typename Derived>
uint32_t ZoStringBase<Char, Derived>::GetULong(uint32_t defaultValue) const {
    bool negative;
    uint64_t magnitude;
    if (!ParseInteger(&negative, &magnitude)) return defaultValue;
    // Tested before the sign, so a negative number whose magnitude is too large also gives
    // UINT32_MAX.
    if (magnitude > UINT32_MAX) return UINT32_MAX;
    // "%u" takes a negative number modulo 2^32, as strtoul does.
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // "-1" has magnitude 1 and gives 4294967295.
    return negative ? 0u - value : value;
}

template <typename Char, typename Derived>
double ZoStringBase<Char, Derived>::GetDouble(double defaultValue) const {
    // An empty string has no array to hand to the C function.
    if (nSize == 0) return defaultValue;
    Char* end = nullptr;
    const double value = ZoCharTraits<Char>::ToDouble(pData, &end);
    // The conversion leaves end at the start when it read no number, which tells such text apart
    // from a real 0.
    return end == pData ? defaultValue : value;
}

template <typename Char, typename Derived>
template <typename Value>
Derived ZoStringBase<Char, Derived>::FormatNumber(const Char* format, Value value) {
    Char buffer[kNumberBufferSize] = {};
    const int written = FormatInto<Char>(buffer, kNumberBufferSize, format, value);
    Derived result;
    // The narrow formatter returns the full length of a cut text and the wide one a negative
    // value, so both bounds are needed. With "%f", 1e30 needs 38 characters, fails the test and
    // gives an empty string.
    if (written > 0 && written < kNumberBufferSize) result.init(buffer, static_cast<uint64_t>(written));
    return result;
}

template <typename Char, typename Derived> Derived ZoStringBase<Char, Derived>::FromInt(int value) {
    return FormatNumber(ZoCharTraits<Char>::IntFormat(), value);
}

template <typename Char, typename Derived> Derived ZoStringBase<Char, Derived>::FromDword(unsigned value) {
    return FormatNumber(ZoCharTraits<Char>::UnsignedFormat(), value);
}

template <typename Char, typename Derived> Derived ZoStringBase<Char, Derived>::FromDouble(double value) {
    return FormatNumber(ZoCharTraits<Char>::DoubleFormat(), value);
}

template <typename Char, typename Derived>
Derived ZoStringBase<Char, Derived>::FormatLimited(const Char* format, va_list args) {
    // The format and args must agree in type, as for printf; the caller keeps its own va_start and
    // va_end.
    Derived result;
    if (!format || !format[0]) return result;
    Char buffer[kFormatBufferSize] = {};
    const size_t limit = kFormatBufferSize - 1;
    // The return value is not needed, because init below measures the text that ended up in the
    // buffer. With a limit of 511, the narrow form stores at most 510 characters and a terminator.
    ZoCharTraits<Char>::Format(buffer, limit, format, args);
    // The wide formatter reports a cut text as an error and need not terminate it.
    buffer[limit - 1] = Char(0);
    // Measuring stops at the first zero, so a zero character produced by the format ends the
    // result.
    result.init(buffer, maxLen);
    return result;
}

// The member templates are defined in this source file, so other sources link against these two
// instantiations; another character type would need its own line here and its own ZoCharTraits.
template class ZoStringBase<char, ZoString>;
template class ZoStringBase<wchar_t, ZoUnicodeString>;
