/*
 * A small set of reference-counted objects: strings, numbers and booleans.
 *
 * Objects are immutable and thread safe; reference counts change atomically.
 * Every call accepts null and answers with null, 0 or false. Strings hold
 * UTF-16 code units, like the lengths and indexes of this interface.
 */
#ifndef GANTRYPLATFORM_COREFOUNDATION_H
#define GANTRYPLATFORM_COREFOUNDATION_H

#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFURL* CFURLRef;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef long CFIndex;
typedef uint32_t CFStringEncoding;
typedef double CFTimeInterval;
typedef CFIndex CFNumberType;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

/* Allocators are accepted for compatibility and ignored. */
#define kCFAllocatorDefault ((CFAllocatorRef)0)

enum { kCFNotFound = -1 };

enum {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100
};

enum {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14
};

/* Generic object calls. */
GANTRY_PLATFORM_API CFTypeID CFGetTypeID(CFTypeRef object);
GANTRY_PLATFORM_API CFTypeRef CFRetain(CFTypeRef object);
GANTRY_PLATFORM_API void CFRelease(CFTypeRef object);
GANTRY_PLATFORM_API CFIndex CFGetRetainCount(CFTypeRef object);
/* Same type and same content; numbers compare by value. */
GANTRY_PLATFORM_API Boolean CFEqual(CFTypeRef a, CFTypeRef b);

/* Strings. Creation fails (null) for text that is not valid in the given
 * encoding and for unknown encodings. */
GANTRY_PLATFORM_API CFTypeID CFStringGetTypeID(void);
GANTRY_PLATFORM_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                                          CFStringEncoding encoding);
GANTRY_PLATFORM_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const uint8_t* bytes,
                                                        CFIndex numBytes, CFStringEncoding encoding,
                                                        Boolean isExternalRepresentation);
GANTRY_PLATFORM_API CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                                             CFIndex numChars);
GANTRY_PLATFORM_API CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
/* Length in UTF-16 code units. */
GANTRY_PLATFORM_API CFIndex CFStringGetLength(CFStringRef str);
GANTRY_PLATFORM_API UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index);
/* Copies the code units of a range; a range outside the string copies
 * nothing. */
GANTRY_PLATFORM_API void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);
/* Writes the text and a terminating zero. False, with the buffer untouched,
 * when it does not fit or a character has no form in the encoding. */
GANTRY_PLATFORM_API Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                                               CFStringEncoding encoding);
/* Converts the code units of `range` into `buffer` (at most maxBufLen bytes;
 * a null buffer only measures), whole characters only, and stops at the
 * first character that has no form in the encoding (lossByte is not used)
 * or does not fit. Zero characters are bytes like any other, and no
 * terminator or byte-order mark is written. Answers the number of code units
 * converted and, when usedBufLen is given, the bytes they took; 0 for a range
 * outside the string. */
GANTRY_PLATFORM_API CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding,
                                             uint8_t lossByte, Boolean isExternalRepresentation,
                                             uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
/* The internal terminated text when the string has one in that encoding
 * (UTF-8 always; ASCII, MacRoman and Latin-1 when the text is pure ASCII),
 * else null. Valid while the string lives. */
GANTRY_PLATFORM_API const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);
/* Bytes needed for `length` code units (without terminator); kCFNotFound
 * for a negative length, an unknown encoding or a size that overflows. */
GANTRY_PLATFORM_API CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
GANTRY_PLATFORM_API CFStringRef __CFStringMakeConstantString(const char* cStr);
/* An interned UTF-8 string that is never freed. */
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange range;
    range.location = location;
    range.length = length;
    return range;
}

/* Numbers: integer types are held as 64-bit integers, float types as
 * doubles. */
GANTRY_PLATFORM_API CFTypeID CFNumberGetTypeID(void);
GANTRY_PLATFORM_API CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* valuePtr);
GANTRY_PLATFORM_API CFNumberType CFNumberGetType(CFNumberRef number);
GANTRY_PLATFORM_API Boolean CFNumberIsFloatType(CFNumberRef number);
/* Stores the value converted to `type` (clamped/truncated when it does not
 * fit) and returns whether the conversion was exact. */
GANTRY_PLATFORM_API Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);

/* Booleans: two shared objects that are never freed. */
GANTRY_PLATFORM_API CFTypeID CFBooleanGetTypeID(void);
GANTRY_PLATFORM_API CFBooleanRef __CFBooleanGetConstant(Boolean value);
GANTRY_PLATFORM_API Boolean CFBooleanGetValue(CFBooleanRef boolean);
#define kCFBooleanTrue __CFBooleanGetConstant(1)
#define kCFBooleanFalse __CFBooleanGetConstant(0)

GANTRY_PLATFORM_END_C

#endif
