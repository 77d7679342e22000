// The constants and shared steps of the encoded shader-text format, used by the
// library's ShaderDecoder and by the encoder tool that effect authors run
// (tools/gantry-encode-shader). Texts encoded with one set of constants cannot be
// decoded with another, so these values are fixed for good.
//
// Format: the plain text is padded to n * n bytes and laid out in a square grid that
// is read column by column from the right, in a serpentine (down, up, down, ...), then
// masked with a key stream; cell k of the encoded text is 4 bytes and carries its
// byte at position k % 4. A 64-bit check value over the encoded bytes guards the text.
//
// Header only and free of library internals, so the tool can use it stand-alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ShaderCodec {

// Multiplier and modulus of the check value: acc = (acc + b * nPrimeNumber1) % nPrimeNumber2
// for every encoded byte b (0..255), starting from 0.
constexpr int64_t nPrimeNumber1 = 1099511628211LL;       // 2^40 + 435, a prime
constexpr int64_t nPrimeNumber2 = 2305843009213693951LL; // 2^61 - 1, a prime

// acc stays below the modulus, so one step never exceeds nPrimeNumber2 + 255 * nPrimeNumber1,
// far below the 64-bit limit, and stays below twice the modulus, so one subtraction reduces it.
static_assert(255 * nPrimeNumber1 < nPrimeNumber2, "one step adds less than the modulus");
static_assert(nPrimeNumber2 <= INT64_MAX / 2, "acc + step never overflows");

// Key stream: byte k is (kKeySeed + k * kKeyStep) % kKeyModulus.
constexpr int kKeySeed = 173;
constexpr int kKeyStep = 89;
constexpr int kKeyModulus = 251; // not above 256, so every key is one byte

static_assert(kKeyModulus > 0 && kKeyModulus <= 256, "key bytes fit one byte");
static_assert(kKeySeed >= 0 && kKeyStep >= 0, "key counter never goes negative");

// The key stream, advanced one byte at a time. The counter is kept reduced, so it never
// overflows whatever the length of the text.
class KeyStream {
public:
    unsigned char Next() {
        const unsigned char key = static_cast<unsigned char>(nCounter);
        nCounter += kKeyStep % kKeyModulus;
        if (nCounter >= kKeyModulus) nCounter -= kKeyModulus;
        return key;
    }

private:
    int nCounter = kKeySeed % kKeyModulus;
};

// The check value of count encoded bytes.
inline int64_t CheckValue(const unsigned char* bytes, size_t count) {
    int64_t acc = 0;
    for (size_t i = 0; i < count; ++i) {
        acc += static_cast<int64_t>(bytes[i]) * nPrimeNumber1;
        if (acc >= nPrimeNumber2) acc -= nPrimeNumber2; // the same as %, acc stays below 2 * modulus
    }
    return acc;
}

// Where picked cell k of an n-by-n grid lands in the plain text: row q = k / n of the
// picked grid becomes column n - 1 - q, read downward where n - q is odd, upward where even.
inline size_t PlainIndex(size_t k, size_t n) {
    const size_t q = k / n;
    const size_t r = k % n;
    const size_t column = n - 1 - q;
    const size_t row = ((n - q) % 2 == 1) ? r : n - 1 - r;
    return column + row * n;
}

// The exact integer square root of size when size is a perfect square, else -1.
inline int64_t GridSide(int64_t size) {
    if (size < 0) return -1;
    int64_t n = 0;
    // Binary search keeps this exact for every size, where a float square root is
    // not once size passes 2^24.
    int64_t lo = 0, hi = 3037000499LL; // floor(sqrt(INT64_MAX))
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (mid * mid <= size) {
            n = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return n * n == size ? n : -1;
}

} // namespace ShaderCodec
