// The shared body of the owning string classes ZoString (char) and ZoUnicodeString (wchar_t).
//
// An object owns one array of Size() + 1 characters ending in a zero, or none when it is empty.
// Copies copy the characters; nothing here throws: a failed allocation leaves an operation that
// replaces the content with an empty string and leaves Append's string as it was. Characters are
// compared over the whole size, so zero characters inside a string take part in comparisons.
// An object is used by one thread at a time; distinct objects are independent.
#ifndef GANTRY_UTILITIES_ZOSTRINGBASE_H
#define GANTRY_UTILITIES_ZOSTRINGBASE_H

#include <cstdarg>
#include <cstdint>

template <typename Char, typename Derived> class ZoStringBase {
public:
    using CharType = Char;

    // All bits set: "no position" in search results; as a length, "up to the terminator" or
    // "to the end".
    static constexpr uint64_t maxLen = ~static_cast<uint64_t>(0);

    ZoStringBase() = default;
    ZoStringBase(const Char* text, uint64_t length = maxLen) { init(text, length); }
    ZoStringBase(Char* text, uint64_t length = maxLen) { init(static_cast<const Char*>(text), length); }
    ZoStringBase(const ZoStringBase& other) { init(other.pData, other.nSize); }
    ZoStringBase(ZoStringBase&& other) noexcept;
    ZoStringBase& operator=(const ZoStringBase& other);
    ZoStringBase& operator=(ZoStringBase&& other) noexcept;
    virtual ~ZoStringBase();

    void Clear();
    // Replaces the content with `length` characters of `text` (maxLen: up to its terminator).
    // A null text or a length of 0 gives an empty string. False when the allocation failed, which
    // leaves the string empty.
    bool init(const Char* text, uint64_t length);

    uint64_t Size() const { return nSize; }
    Char* Data() { return pData; }
    const Char* Data() const { return pData; }
    // Never null: an empty terminated text for an empty string.
    const Char* ConstData() const;
    bool IsSet() const { return nSize != 0; }
    bool IsEmpty() const { return nSize == 0; }
    bool HasOf(uint64_t index) const { return index < nSize; }
    Char operator[](uint64_t index) const { return index < nSize ? pData[index] : Char(0); }

    bool Equals(const Derived& other) const;
    bool EqualsIgnoreCase(const Derived& other) const;
    bool operator==(const Derived& other) const { return Equals(other); }
    bool operator!=(const Derived& other) const { return !Equals(other); }
    // The longer string sorts first; strings of one length compare character by character.
    bool operator<(const Derived& other) const;

    // Adds the characters at the end. False, with the string unchanged, when the allocation
    // failed; an empty argument changes nothing.
    bool Append(const Derived& other);
    bool Append(const Char* text);
    Derived& operator+=(const Derived& other);
    Derived& operator+=(const Char* text);
    Derived operator+(const Derived& other) const;
    Derived operator+(const Char* text) const;

    Derived Substr(uint64_t position, uint64_t length = maxLen) const;
    uint64_t IndexOf(const Derived& pattern, uint64_t start = 0) const;
    uint64_t IndexOfIgnoreCase(const Derived& pattern, uint64_t start = 0) const;
    uint64_t IndexLastOf(const Derived& pattern) const;
    uint64_t IndexLastOfIgnoreCase(const Derived& pattern) const;
    bool EndsWith(const Derived& pattern) const;
    // Every occurrence replaced from left to right; the search resumes after the inserted text.
    // An empty pattern would match everywhere without moving on, so it changes nothing.
    Derived Replace(const Derived& pattern, const Derived& replacement) const;
    Derived ToLower() const;
    Derived ToUpper() const;

    // Decimal numbers read from the start of the text after leading white space, as the scanf
    // conversions "%ld", "%u" and "%lf" read them. A value outside the result type's range gives
    // the nearest value of the type. The default when nothing converts.
    int32_t GetLong(int32_t defaultValue = 0) const;
    uint32_t GetULong(uint32_t defaultValue = 0) const;
    double GetDouble(double defaultValue = 0.0) const;

    // "%d", "%u" and "%f" into a buffer of kNumberBufferSize characters. A text that does not fit
    // (a large value with "%f") is refused with an empty string rather than cut into a different
    // number.
    static Derived FromInt(int value);
    static Derived FromDword(unsigned value);
    static Derived FromDouble(double value);

protected:
    static constexpr int kNumberBufferSize = 30;
    // FromFormat writes into a buffer of this size with a limit one below it.
    static constexpr int kFormatBufferSize = 512;

    // Takes over a block of size + 1 characters (already terminated) from the allocator below.
    void Adopt(Char* block, uint64_t size);
    // A block for size + 1 characters, or null when that does not fit in memory.
    static Char* Allocate(uint64_t size);
    static void Release(Char* block);
    // Formats with a limit of kFormatBufferSize - 1 characters (the text is cut to fit).
    static Derived FormatLimited(const Char* format, va_list args);

private:
    uint64_t Find(const Derived& pattern, uint64_t start, bool ignoreCase) const;
    uint64_t FindLast(const Derived& pattern, bool ignoreCase) const;
    bool MatchesAt(uint64_t position, const Derived& pattern, bool ignoreCase) const;
    bool AppendCharacters(const Char* text, uint64_t length);
    template <typename Map> Derived MapCharacters(Map map) const;
    // Parses an optional sign and decimal digits; false when there are none.
    bool ParseInteger(bool* negative, uint64_t* magnitude) const;
    template <typename Value> static Derived FormatNumber(const Char* format, Value value);

    uint64_t nSize = 0;
    Char* pData = nullptr;
};

#endif
