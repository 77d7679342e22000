/*
 * Loads a shader file in the form CreateShader takes, and recovers the GLSL from an encoded text.
 * ReadShaderSource leaves the bytes as they are and adds the decoded length and check value for a
 * .enc file. PlainText reverses the encoding, which the diagnosis needs.
 */
#include "ShaderSource.h"

#include "CommandLine.h"
#include "Common/OpenGLHelpers/ShaderCodec.h"

#include <climits>

namespace {

// Far above any shader, far below what an int length holds.
const size_t kMaxFileBytes = 64u << 20;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Each 4-byte cell carries one character, at byte k % 4 of cell k: cell 5 uses byte 21. The key
// advances once per cell, so the cells must be visited in order. The decoded length may not exceed
// the cell count, so the final resize only cuts padding.
std::string PlainText(const char* text, int length, int decodedLength) {
    if (decodedLength <= 0 || length <= 0)
        return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
    const int64_t cells = length / 4;
    const int64_t side = ShaderCodec::GridSide(cells);
    if (side < 0 || decodedLength > cells) return std::string();
    const size_t n = static_cast<size_t>(side);
    std::string plain(n * n, ' ');
    ShaderCodec::KeyStream key;
    for (size_t k = 0; k < n * n; ++k)
        plain[ShaderCodec::PlainIndex(k, n)] =
            static_cast<char>(static_cast<unsigned char>(text[4 * k + k % 4]) ^ key.Next());
    plain.resize(static_cast<size_t>(decodedLength));
    return plain;
}

bool ReadShaderSource(const std::string& path, ShaderSource& source, std::string& error) {
    std::string bytes;
    if (!CommandLine::ReadFileBytes(path, kMaxFileBytes, bytes, error)) return false;
    if (bytes.empty()) {
        error = "the file is empty";
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        error = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }

    source = ShaderSource();
    source.path = path;
    source.encoded = EndsWith(path, ".enc");
    if (source.encoded) {
        // The encoder lays the text out in a square grid of 4-byte cells, padded with
        // blanks; compiling the whole grid compiles the text and trailing blanks.
        const int64_t cells = static_cast<int64_t>(bytes.size() / 4);
        // For example, 36 bytes are 9 cells, a grid of side 3, while 32 bytes make 8 cells and are
        // refused.
        if (bytes.size() % 4 != 0 || ShaderCodec::GridSide(cells) < 0) {
            error = "not in the form gantry-encode-shader writes (its length is no 4 * n * n bytes)";
            return false;
        }
        source.decodedLength = static_cast<int>(cells);
        source.check =
            ShaderCodec::CheckValue(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    source.text.swap(bytes);
    return true;
}
