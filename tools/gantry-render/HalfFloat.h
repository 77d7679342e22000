// IEEE 754 half-precision conversions, for the 16-bit float texture format.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Rounds to the nearest half, ties to even; too large gives infinity, NaN stays NaN.
inline uint16_t FloatToHalf(float value) {
    uint32_t f;
    std::memcpy(&f, &value, sizeof f);
    const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000u);
    f &= 0x7FFFFFFFu;
    if (f >= 0x7F800000u) return sign | (f > 0x7F800000u ? 0x7E00u : 0x7C00u);
    if (f >= 0x477FF000u) return sign | 0x7C00u; // 65520 and above round to infinity
    if (f < 0x38800000u) {                       // below the smallest normal half: subnormal
        float magnitude;
        std::memcpy(&magnitude, &f, sizeof magnitude);
        return sign | static_cast<uint16_t>(std::lrint(magnitude * 16777216.0f)); // units of 2^-24
    }
    uint32_t half = (((f >> 23) - 112u) << 10) | ((f & 0x7FFFFFu) >> 13);
    const uint32_t rest = f & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return static_cast<uint16_t>(sign | half);
}

inline float HalfToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    const uint32_t f = exponent == 31 ? (sign | 0x7F800000u | (mantissa << 13))
                                      : (sign | ((exponent + 112u) << 23) | (mantissa << 13));
    float out;
    std::memcpy(&out, &f, sizeof out);
    return out;
}
