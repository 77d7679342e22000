#include "ShaderEncoder.h"

#include "Common/OpenGLHelpers/ShaderCodec.h"

#include <climits>
#include <cstdint>

namespace {

// The largest grid side whose encoded length, 4 * n * n, fits an int.
constexpr size_t kMaxSide = 23170;
static_assert(4 * kMaxSide * kMaxSide <= INT_MAX && 4 * (kMaxSide + 1) * (kMaxSide + 1) > INT_MAX,
              "kMaxSide is the largest side that fits");

size_t CeilSquareRoot(size_t value) {
    size_t n = 0;
    while (n * n < value)
        ++n;
    return n;
}

// Filler for the three bytes of a cell that carry no text: a fixed xorshift sequence, so
// that the same input always gives the same output.
class Filler {
public:
    unsigned char Next() {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        return static_cast<unsigned char>(nState >> 24);
    }

private:
    uint32_t nState = 0x9E3779B9u;
};

} // namespace

size_t MaxPlainShaderLength() {
    return kMaxSide * kMaxSide;
}

bool EncodeShader(const char* plain, size_t length, EncodedShader& out) {
    if (length > MaxPlainShaderLength() || (!plain && length > 0)) return false;

    const size_t n = CeilSquareRoot(length);
    const size_t size = n * n;

    std::string padded(size, ' ');
    if (length > 0) padded.replace(0, length, plain, length);

    std::string text(4 * size, '\0');
    ShaderCodec::KeyStream key;
    Filler filler;
    for (size_t k = 0; k < size; ++k) {
        const unsigned char byte = static_cast<unsigned char>(padded[ShaderCodec::PlainIndex(k, n)]);
        for (size_t j = 0; j < 4; ++j)
            text[4 * k + j] = static_cast<char>(j == k % 4 ? byte ^ key.Next() : filler.Next());
    }

    out.checkValue =
        ShaderCodec::CheckValue(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    out.length = static_cast<int>(text.size());
    out.decodedLength = static_cast<int>(length);
    out.text.swap(text);
    return true;
}
