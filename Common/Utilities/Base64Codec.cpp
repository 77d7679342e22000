/*
 * Converts between byte buffers and line-broken Base64 text. Encode takes three bytes at a time,
 * turns them into four characters and breaks lines as it goes; Decode gathers 6-bit values until
 * four make three bytes, whatever the line layout. Both build their result in a std::string first,
 * and an exception on the way leaves the result empty.
 */
#include "Common/Utilities/Base64Codec.h"

#include "Common/Utilities/MemorySize.h"

#include <new>
#include <string>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

bool Base64Codec::Encode(const ZoMemoryBuffer& bytes, ZoString& text) {
    text.Clear();
    const uint64_t size = bytes.Size();
    if (size == 0) return true;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.Data());
    try {
        std::string encoded;
        const uint64_t characters = (size + 2) / 3 * 4;
        // 100 bytes need 34 groups, so 136 characters; these fill 3 lines, the last one partly,
        // and with 2 bytes of line end each the reserve is 142.
        encoded.reserve(MemorySize(characters + (characters + kLineLength - 1) / kLineLength * 2));
        size_t lineFill = 0;
        auto put = [&](char c) {
            encoded.push_back(c);
            if (++lineFill == kLineLength) {
                encoded.append("\r\n");
                lineFill = 0;
            }
        };
        for (uint64_t i = 0; i < size; i += 3) {
            const uint64_t left = size - i;
            // Missing bytes of the last group count as zero bits; the index checks keep the reads
            // inside the buffer.
            const uint32_t group = (uint32_t(data[i]) << 16) | (left > 1 ? uint32_t(data[i + 1]) << 8 : 0) |
                                   (left > 2 ? uint32_t(data[i + 2]) : 0);
            put(kAlphabet[(group >> 18) & 0x3F]);
            put(kAlphabet[(group >> 12) & 0x3F]);
            put(left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
            put(left > 2 ? kAlphabet[group & 0x3F] : '=');
        }
        // A full last line already got its line end from put: 48 bytes make exactly 64 characters,
        // and a second CR LF here would add an empty line.
        if (lineFill != 0) encoded.append("\r\n");
        return text.init(encoded.data(), encoded.size());
    } catch (const std::exception&) {
        text.Clear();
        return false;
    }
}

ZoMemoryBuffer Base64Codec::Decode(const ZoString& text) {
    ZoMemoryBuffer bytes;
    try {
        std::string decoded;
        decoded.reserve(MemorySize(text.Size() / 4 * 3 + 3));
        uint32_t bits = 0;
        int count = 0;
        for (uint64_t i = 0; i < text.Size(); ++i) {
            const int value = ValueOf(static_cast<unsigned char>(text[i]));
            // A skipped character leaves bits and count alone, so a group may continue across a
            // line break.
            if (value < 0) continue;
            bits = (bits << 6) | static_cast<uint32_t>(value);
            if (++count == 4) {
                decoded.push_back(static_cast<char>((bits >> 16) & 0xFF));
                decoded.push_back(static_cast<char>((bits >> 8) & 0xFF));
                decoded.push_back(static_cast<char>(bits & 0xFF));
                bits = 0;
                count = 0;
            }
        }
        // A final group of 2 or 3 characters carries 1 or 2 bytes; a single one carries none.
        if (count == 2) {
            // Two characters hold 12 bits, of which the low 4 are padding: "QQ" gives 16 and 16,
            // so bits is 1040, and 1040 >> 4 is 65, the letter A.
            decoded.push_back(static_cast<char>((bits >> 4) & 0xFF));
        } else if (count == 3) {
            // Three characters hold 18 bits; the shifts by 10 and 2 drop the 2 padding bits.
            decoded.push_back(static_cast<char>((bits >> 10) & 0xFF));
            decoded.push_back(static_cast<char>((bits >> 2) & 0xFF));
        }
        bytes.init(decoded.data(), decoded.size());
    } catch (const std::exception&) {
        bytes.Clear();
    }
    return bytes;
}
