#include "Common/OpenGLHelpers/ShaderDecoder.h"

#include "Common/OpenGLHelpers/ShaderCodec.h"

#include <cstddef>
#include <new>

char* ShaderDecoder::DoDecode(const char* source, int length, int decodedLength, long long checkValue,
                              int& outLength) {
    outLength = 0;
    if (length < 0 || (!source && length > 0)) return nullptr;

    const size_t size = static_cast<size_t>(length / 4);
    const int64_t side = ShaderCodec::GridSide(static_cast<int64_t>(size));
    if (side < 0) return nullptr;
    const size_t n = static_cast<size_t>(side);

    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(source);
    const int64_t check = ShaderCodec::CheckValue(bytes, 4 * size);
    outLength = decodedLength;
    if (check != checkValue) return nullptr;

    char* result = new (std::nothrow) char[size];
    if (!result) return nullptr;

    // Picking and reordering in one pass over the cells, row by row of the picked grid:
    // cell k carries its byte at position k % 4, and row q lands in column n - 1 - q,
    // downward where n - q is odd, upward where it is even.
    ShaderCodec::KeyStream key;
    size_t k = 0;
    for (size_t q = 0; q < n; ++q) {
        const size_t column = n - 1 - q;
        const bool downward = (n - q) % 2 == 1;
        for (size_t r = 0; r < n; ++r, ++k) {
            const size_t row = downward ? r : n - 1 - r;
            result[column + row * n] = static_cast<char>(bytes[4 * k + (k % 4)] ^ key.Next());
        }
    }
    return result;
}
