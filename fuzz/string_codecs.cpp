// The codecs of the string library on any bytes: UTF-8 (checked against a validator written
// from the standard's table of well-formed sequences, and by round trip through both string
// classes), Base64 (round trip of any bytes, the line layout of the text, and decoding any
// text without trouble) and the registry's hexadecimal form (round trip, and any text).
#include "Common/Utilities/Base64Codec.h"
#include "Common/Utilities/RegistryHelper.h"
#include "Common/Utilities/Utf8Codec.h"
#include "Common/Utilities/ZoString.h"
#include "Common/Utilities/ZoUnicodeString.h"
#include "FuzzInput.h"

#include <vector>

namespace {

// Well-formed UTF-8 by the ranges of each byte position; the number of code points, or -1.
long ModelUtf8(const unsigned char* s, size_t n) {
    long count = 0;
    for (size_t i = 0; i < n; ++count) {
        const unsigned char c = s[i];
        size_t extra;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) extra = 2, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) extra = 2;
        else if (c == 0xED) extra = 2, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) extra = 2;
        else if (c == 0xF0) extra = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        else if (c == 0xF4) extra = 3, hi = 0x8F;
        else return -1;
        if (i + extra >= n && extra) return -1;
        for (size_t j = 1; j <= extra; ++j) {
            const unsigned char b = s[i + j];
            if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) return -1;
        }
        i += extra + 1;
    }
    return count;
}

void CheckUtf8(const HeapBytes& bytes) {
    const long model = ModelUtf8(reinterpret_cast<const unsigned char*>(bytes.Data()), bytes.Size());
    FUZZ_CHECK(Utf8Codec::IsValid(bytes.Data(), bytes.Size()) == (model >= 0));
    std::unique_ptr<wchar_t[]> wide(new wchar_t[bytes.Size()]);
    const ptrdiff_t decoded = Utf8Codec::Decode(bytes.Data(), bytes.Size(), wide.get());
    FUZZ_CHECK(decoded == model);
    if (decoded < 0) return;
    const size_t count = static_cast<size_t>(decoded);
    std::unique_ptr<char[]> encoded(new char[Utf8Codec::kMaxBytesPerCodePoint * count]);
    const ptrdiff_t written = Utf8Codec::Encode(wide.get(), count, encoded.get());
    FUZZ_CHECK(written == static_cast<ptrdiff_t>(bytes.Size()));
    FUZZ_CHECK(bytes.Size() == 0 || std::memcmp(encoded.get(), bytes.Data(), bytes.Size()) == 0);

    ZoUnicodeString text;
    FUZZ_CHECK(text.FromUTF8(bytes.Data(), bytes.Size()) || bytes.Size() == 0);
    const ZoString back = text.ToUTF8();
    FUZZ_CHECK(back.Size() == bytes.Size() && (bytes.Size() == 0 || std::memcmp(back.Data(), bytes.Data(), bytes.Size()) == 0));
    const ZoString viaWide(text.ConstData(), text.Size());
    FUZZ_CHECK(viaWide == back);
}

// Code points of any value, 4 bytes each: Encode refuses exactly the non-scalar values.
void CheckWide(const HeapBytes& bytes) {
    const size_t count = bytes.Size() / 4;
    std::unique_ptr<wchar_t[]> wide(new wchar_t[count]);
    bool scalar = true;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes.Data() + 4 * i, 4);
        v %= 0x110800; // mostly within Unicode, some above U+10FFFF
        wide[i] = static_cast<wchar_t>(v);
        scalar = scalar && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
    }
    std::unique_ptr<char[]> encoded(new char[Utf8Codec::kMaxBytesPerCodePoint * count]);
    const ptrdiff_t written = Utf8Codec::Encode(wide.get(), count, encoded.get());
    FUZZ_CHECK((written >= 0) == scalar);
    if (!scalar) return;
    std::unique_ptr<wchar_t[]> again(new wchar_t[static_cast<size_t>(written)]);
    FUZZ_CHECK(Utf8Codec::Decode(encoded.get(), static_cast<size_t>(written), again.get()) ==
               static_cast<ptrdiff_t>(count));
    FUZZ_CHECK(count == 0 || std::memcmp(again.get(), wide.get(), count * sizeof(wchar_t)) == 0);
}

void CheckBase64(const HeapBytes& bytes) {
    const ZoMemoryBuffer buffer(bytes.Data(), bytes.Size());
    ZoString text;
    FUZZ_CHECK(Base64Codec::Encode(buffer, text));
    const std::string encoded(text.ConstData(), text.Size());
    for (size_t start = 0; start < encoded.size();) {
        const size_t end = encoded.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end - start <= Base64Codec::kLineLength && end > start);
        if (end + 2 < encoded.size()) FUZZ_CHECK(end - start == Base64Codec::kLineLength);
        start = end + 2;
    }
    FUZZ_CHECK(Base64Codec::Decode(text) == buffer);

    // Any text decodes to something that encodes and decodes to itself.
    const ZoMemoryBuffer decoded = Base64Codec::Decode(ZoString(bytes.Data(), bytes.Size()));
    ZoString again;
    FUZZ_CHECK(Base64Codec::Encode(decoded, again));
    FUZZ_CHECK(Base64Codec::Decode(again) == decoded);
}

void CheckHex(const HeapBytes& bytes) {
    const ZoString raw(bytes.Data(), bytes.Size());
    const ZoString hex = RegistryHelper::EncodeToHex(raw);
    FUZZ_CHECK(hex.Size() == 2 * raw.Size());
    for (uint64_t i = 0; i < hex.Size(); ++i)
        FUZZ_CHECK((hex[i] >= '0' && hex[i] <= '9') || (hex[i] >= 'A' && hex[i] <= 'F'));
    FUZZ_CHECK(RegistryHelper::DecodeFromHex(hex) == raw);
    const ZoString decoded = RegistryHelper::DecodeFromHex(raw);
    FUZZ_CHECK(decoded.Size() == (raw.Size() % 2 == 0 ? raw.Size() / 2 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const uint8_t mode = in.Byte();
    const HeapBytes bytes = in.Rest();
    switch (mode % 4) {
    case 0: CheckUtf8(bytes); break;
    case 1: CheckWide(bytes); break;
    case 2: CheckBase64(bytes); break;
    default: CheckHex(bytes); break;
    }
    return 0;
}
