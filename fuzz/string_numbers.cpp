// Numbers and identities read from text by the string classes. GetLong and GetULong are
// compared with the C library's strtoll / strtoull clamped to 32 bits; every number and
// identity that is read must survive a round trip through its writer (FromInt, FromDword,
// FromDouble, FromGUID) and back; a canonical lower-case identity text comes back unchanged.
#include "Common/Utilities/ZoString.h"
#include "Common/Utilities/ZoUnicodeString.h"
#include "FuzzInput.h"

#include <cerrno>
#include <climits>
#include <cmath>

namespace {

int32_t ModelLong(const char* text, int32_t fallback) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return fallback;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsCanonicalGuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const HeapBytes bytes = in.Rest();
    const ZoString text(bytes.Data(), bytes.Size());

    const int32_t fallback = -12345;
    const int32_t number = text.GetLong(fallback);
    FUZZ_CHECK(number == ModelLong(text.ConstData(), fallback));
    FUZZ_CHECK(ZoString::FromInt(number).GetLong(fallback) == number);

    const uint32_t unsignedNumber = text.GetULong(7);
    FUZZ_CHECK(ZoString::FromDword(unsignedNumber).GetULong(7) == unsignedNumber);
    const char* firstDigit = text.ConstData();
    while (*firstDigit == ' ' || (*firstDigit >= '\t' && *firstDigit <= '\r'))
        ++firstDigit;
    if (*firstDigit >= '0' && *firstDigit <= '9') {
        const unsigned long long model = std::strtoull(firstDigit, nullptr, 10);
        FUZZ_CHECK(unsignedNumber == (model > UINT32_MAX ? UINT32_MAX : model));
    }

    const double real = text.GetDouble(0.5);
    const ZoString realText = ZoString::FromDouble(real);
    if (std::isfinite(real) && std::fabs(real) < 1e15) {
        // "%f" keeps six decimals, so the value read back lies within half a unit of the last one.
        FUZZ_CHECK(realText.IsSet());
        FUZZ_CHECK(std::fabs(realText.GetDouble(0.5) - real) <= 5e-7 + std::fabs(real) * 1e-15);
    }

    bool ok = true;
    const _GUID guid = text.GetGUID(&ok);
    if (!ok) {
        const _GUID zero = {};
        FUZZ_CHECK(std::memcmp(&guid, &zero, sizeof guid) == 0);
    } else {
        const ZoString written = ZoString::FromGUID(guid);
        bool again = false;
        const _GUID reread = written.GetGUID(&again);
        FUZZ_CHECK(again && std::memcmp(&reread, &guid, sizeof guid) == 0);
        if (IsCanonicalGuid(bytes.String().substr(0, 36)))
            FUZZ_CHECK(std::string(written.ConstData(), written.Size()) == bytes.String().substr(0, 36));
    }

    // The wide twin reads the same numbers from the same ASCII text.
    ZoUnicodeString wide;
    if (wide.FromUTF8(bytes.Data(), bytes.Size())) {
        const int32_t wideNumber = wide.GetLong(fallback);
        const uint32_t wideUnsigned = wide.GetULong(7);
        const double wideReal = wide.GetDouble(0.5);
        bool ascii = true;
        for (size_t i = 0; i < bytes.Size(); ++i)
            ascii = ascii && static_cast<unsigned char>(bytes.Data()[i]) < 0x80 && bytes.Data()[i] != 0;
        if (ascii) {
            FUZZ_CHECK(wideNumber == number);
            FUZZ_CHECK(wideUnsigned == unsignedNumber);
            FUZZ_CHECK((std::isnan(wideReal) && std::isnan(real)) || wideReal == real);
        }
    }
    return 0;
}
