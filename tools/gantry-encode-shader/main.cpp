// gantry-encode-shader: turns a GLSL file into the encoded form that the resource
// manager's CreateShader decodes, for effects that do not want to ship plain text.
//
//   gantry-encode-shader [--header] [--name IDENT] [-o OUTPUT] INPUT
//
// Plain (default): writes the encoded bytes to OUTPUT (default INPUT.enc) and prints
// "length=", "decoded_length=" and "check=" lines on standard output.
// --header: writes a C++ header to OUTPUT (default standard output) that defines IDENT
// (the encoded text), IDENTLength, IDENTDecodedLength and IDENTCheck. IDENT defaults to
// the input's file name with every character outside [A-Za-z0-9_] made '_'.
#include "ShaderEncoder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const char* const kUsage = "usage: gantry-encode-shader [--header] [--name IDENT] [-o OUTPUT] INPUT\n";

struct Options {
    bool header = false;
    std::string name;
    std::string output;
    std::string input;
};

bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string IdentifierFromFileName(const std::string& path) {
    std::string id = BaseName(path);
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id.insert(0, "shader_");
    return id;
}

// The file name as it may appear in a comment: printable ASCII only, so that no name can
// end the comment line and put text of its own into the header.
std::string CommentSafe(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c < 0x20 || c > 0x7E || c == '\\') c = '?';
    return out;
}

// The bytes as a C++ string literal, broken into lines. Octal escapes always have three
// digits, so a following character can never extend them.
void WriteLiteral(std::ostream& os, const std::string& bytes) {
    const size_t kLineWidth = 76;
    size_t column = 0;
    os << "    \"";
    for (unsigned char c : bytes) {
        char piece[8];
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\' && c != '?')
            std::snprintf(piece, sizeof piece, "%c", c);
        else
            std::snprintf(piece, sizeof piece, "\\%03o", c);
        const size_t width = std::strlen(piece);
        if (column + width > kLineWidth) {
            os << "\"\n    \"";
            column = 0;
        }
        os << piece;
        column += width;
    }
    os << "\"";
}

void WriteHeader(std::ostream& os, const Options& opt, const EncodedShader& enc) {
    const std::string& id = opt.name;
    os << "// Encoded shader text made by gantry-encode-shader from " << CommentSafe(BaseName(opt.input))
       << ". Do not edit.\n"
       << "// Pass " << id << ", " << id << "Length, " << id << "DecodedLength and " << id
       << "Check to CreateShader as the stage's text, length, decoded length and check value.\n"
       << "#pragma once\n\n"
       << "static const char " << id << "[] =\n";
    WriteLiteral(os, enc.text);
    os << ";\n"
       << "static const int " << id << "Length = " << enc.length << ";\n"
       << "static const int " << id << "DecodedLength = " << enc.decodedLength << ";\n"
       << "static const long long " << id << "Check = " << enc.checkValue << "LL;\n";
}

bool ParseArguments(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--header") {
            opt.header = true;
        } else if ((arg == "--name" || arg == "-o") && i + 1 < argc) {
            (arg == "--name" ? opt.name : opt.output) = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "gantry-encode-shader: unknown option " << arg << "\n" << kUsage;
            return false;
        } else if (opt.input.empty()) {
            opt.input = arg;
        } else {
            std::cerr << "gantry-encode-shader: more than one input\n" << kUsage;
            return false;
        }
    }
    if (opt.input.empty()) {
        std::cerr << kUsage;
        return false;
    }
    if (opt.name.empty()) opt.name = IdentifierFromFileName(opt.input);
    if (!IsIdentifier(opt.name)) {
        std::cerr << "gantry-encode-shader: --name must be a C++ identifier\n";
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    text = ss.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseArguments(argc, argv, opt)) return 2;

    std::string plain;
    if (!ReadFile(opt.input, plain)) {
        std::cerr << "gantry-encode-shader: cannot read " << opt.input << "\n";
        return 1;
    }
    EncodedShader enc;
    if (!EncodeShader(plain.data(), plain.size(), enc)) {
        std::cerr << "gantry-encode-shader: " << opt.input << " is longer than " << MaxPlainShaderLength()
                  << " bytes\n";
        return 1;
    }

    if (opt.header) {
        if (opt.output.empty()) {
            WriteHeader(std::cout, opt, enc);
            return std::cout.good() ? 0 : 1;
        }
        std::ofstream out(opt.output, std::ios::binary | std::ios::trunc);
        if (out) WriteHeader(out, opt, enc);
        if (!out.good()) {
            std::cerr << "gantry-encode-shader: cannot write " << opt.output << "\n";
            return 1;
        }
        return 0;
    }

    const std::string output = opt.output.empty() ? opt.input + ".enc" : opt.output;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (out) out.write(enc.text.data(), static_cast<std::streamsize>(enc.text.size()));
    if (!out.good()) {
        std::cerr << "gantry-encode-shader: cannot write " << output << "\n";
        return 1;
    }
    std::cout << "length=" << enc.length << "\n"
              << "decoded_length=" << enc.decodedLength << "\n"
              << "check=" << enc.checkValue << "\n";
    return 0;
}
