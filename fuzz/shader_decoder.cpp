// Encoded shader texts as effects hand them over. The first byte chooses the check:
//  even: the rest is plain text; it is encoded with the encoder tool's code and must decode to
//        the same bytes (with up to three stray bytes appended, which must change nothing),
//        and a wrong check value must be refused;
//  odd:  a 4-byte decoded length, then an encoded text of any bytes, decoded by the library
//        and by a second implementation written from the format's rules (two passes, the
//        key counter and the modulus written out), which must agree byte for byte.
#include "Common/OpenGLHelpers/ShaderCodec.h"
#include "Common/OpenGLHelpers/ShaderDecoder.h"
#include "FuzzInput.h"
#include "ShaderEncoder.h"

#include <cmath>
#include <vector>

namespace {

struct ModelResult {
    bool square = false;
    long long check = 0;
    std::vector<char> text;
};

ModelResult ModelDecode(const unsigned char* source, size_t length) {
    ModelResult model;
    const size_t size = length / 4;
    size_t n = static_cast<size_t>(std::sqrt(static_cast<double>(size)));
    while (n * n > size)
        --n;
    while ((n + 1) * (n + 1) <= size)
        ++n;
    if (n * n != size) return model;
    model.square = true;
    for (size_t i = 0; i < 4 * size; ++i)
        model.check = (model.check + static_cast<long long>(source[i]) * ShaderCodec::nPrimeNumber1) %
                      ShaderCodec::nPrimeNumber2;
    std::vector<unsigned char> picked(size);
    for (size_t k = 0; k < size; ++k)
        picked[k] = source[4 * k + k % 4];
    model.text.resize(size);
    for (size_t k = 0; k < size; ++k) {
        const size_t q = k / n, r = k % n;
        const size_t column = n - 1 - q;
        const size_t row = (n - q) % 2 == 1 ? r : n - 1 - r;
        const long long key = (ShaderCodec::kKeySeed + static_cast<long long>(k) * ShaderCodec::kKeyStep) %
                              ShaderCodec::kKeyModulus;
        model.text[column + row * n] = static_cast<char>(picked[k] ^ static_cast<unsigned char>(key));
    }
    return model;
}

void CheckRoundTrip(FuzzReader& in, unsigned extra) {
    const HeapBytes plain = in.Rest();
    EncodedShader encoded;
    FUZZ_CHECK(EncodeShader(plain.Data(), plain.Size(), encoded));
    FUZZ_CHECK(encoded.decodedLength == static_cast<int>(plain.Size()));
    std::string text = encoded.text + std::string(extra, '\x5a');
    const HeapBytes block(reinterpret_cast<const uint8_t*>(text.data()), text.size());

    int outLength = -1;
    std::unique_ptr<char[]> decoded(ShaderDecoder().DoDecode(block.Data(), static_cast<int>(block.Size()),
                                                             encoded.decodedLength, encoded.checkValue,
                                                             outLength));
    FUZZ_CHECK(decoded);
    FUZZ_CHECK(outLength == encoded.decodedLength);
    FUZZ_CHECK(plain.Size() == 0 || std::memcmp(decoded.get(), plain.Data(), plain.Size()) == 0);

    outLength = -1;
    std::unique_ptr<char[]> refused(ShaderDecoder().DoDecode(block.Data(), static_cast<int>(block.Size()),
                                                             encoded.decodedLength, encoded.checkValue ^ 1,
                                                             outLength));
    FUZZ_CHECK(!refused);
    FUZZ_CHECK(outLength == encoded.decodedLength);
}

void CheckAgainstModel(FuzzReader& in) {
    const int decodedLength = static_cast<int>(in.Word());
    const long long givenCheck = static_cast<long long>(in.Word()) << 32 | in.Word();
    const HeapBytes text = in.Rest();
    const ModelResult model = ModelDecode(reinterpret_cast<const unsigned char*>(text.Data()), text.Size());

    for (const long long check : {model.check, givenCheck}) {
        int outLength = -1;
        std::unique_ptr<char[]> decoded(
            ShaderDecoder().DoDecode(text.Data(), static_cast<int>(text.Size()), decodedLength, check, outLength));
        if (!model.square) {
            FUZZ_CHECK(!decoded);
            FUZZ_CHECK(outLength == 0);
            continue;
        }
        FUZZ_CHECK(outLength == decodedLength);
        if (check != model.check) {
            FUZZ_CHECK(!decoded);
            continue;
        }
        FUZZ_CHECK(decoded);
        FUZZ_CHECK(model.text.empty() || std::memcmp(decoded.get(), model.text.data(), model.text.size()) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const uint8_t mode = in.Byte();
    if (mode % 2 == 0)
        CheckRoundTrip(in, (mode >> 1) % 4);
    else
        CheckAgainstModel(in);
    return 0;
}
