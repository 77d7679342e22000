// gantry-encode-shader: turns a GLSL file into the encoded form that the resource
// manager's CreateShader decodes, for effects that do not want to ship plain text.
//
//   gantry-encode-shader [--header] [--name IDENT] [-o OUTPUT] INPUT   (see --help)
//
// Plain (default): writes the encoded bytes to OUTPUT (default INPUT.enc) and prints
// "length=", "decoded_length=" and "check=" lines on standard output.
// --header: writes a C++ header to OUTPUT (default standard output) that defines IDENT
// (the encoded text), IDENTLength, IDENTDecodedLength and IDENTCheck. IDENT defaults to
// the input's file name with every character outside [A-Za-z0-9_] made '_'.
#include "CommandLine.h"
#include "CppKeywords.h"
#include "ShaderEncoder.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

const char* const kSynopsis = "usage: gantry-encode-shader [--header] [--name IDENT] [-o OUTPUT] INPUT\n";

std::string Usage() {
    std::ostringstream os;
    os << kSynopsis
       << "Encodes a GLSL file into the form that the resource manager's CreateShader decodes.\n"
          "\n"
          "  -o, --output FILE  where to write (default: INPUT.enc; with --header, standard\n"
          "                     output); an existing file is replaced\n"
          "      --header       write a C++ header defining IDENT (the encoded text),\n"
          "                     IDENTLength, IDENTDecodedLength and IDENTCheck\n"
          "      --name IDENT   the header's identifier: a C++ identifier that is not a\n"
          "                     keyword (default: the input's file name with every character\n"
          "                     outside [A-Za-z0-9_] made '_', \"blur.frag\" gives blur_frag)\n"
          "      --help         this text\n"
          "      --version      the version\n"
          "\n"
          "Without --header, the encoded bytes go to the output file and three lines to\n"
          "standard output: length=, decoded_length= and check=, the values CreateShader\n"
          "takes with the text. The input may hold any bytes, at most "
       << MaxPlainShaderLength()
       << " of them\n"
          "(so that the encoded length fits an int). Options may also be given as\n"
          "--option=value.\n"
          "\n"
          "Exit status: 0 done; 1 the input cannot be read, is too long, or the output\n"
          "cannot be written; 2 a wrong command line.\n";
    return os.str();
}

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

// Why name cannot be the header's identifier, empty when it can.
std::string NameProblem(const std::string& name) {
    if (!IsIdentifier(name)) return "is not a C++ identifier";
    if (IsCppKeyword(name)) return "is a C++ keyword";
    return std::string();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string IdentifierFromFileName(const std::string& path) {
    std::string id = BaseName(path);
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0])) || IsCppKeyword(id))
        id.insert(0, "shader_");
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
    for (const char byte : bytes) {
        // The byte's value 0..255: the octal escape of a byte above 0x7F has three digits.
        const unsigned char c = static_cast<unsigned char>(byte);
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

enum class Parsed { Run, Exit, Error };

Parsed ParseArguments(int argc, char** argv, Options& opt, std::string& error) {
    enum { kOutput, kHeader, kName, kHelp, kVersion };
    const std::vector<CommandLine::Option> table = {{"output", true, 'o'},
                                                    {"header", false, 0},
                                                    {"name", true, 0},
                                                    {"help", false, 'h'},
                                                    {"version", false, 0}};
    bool help = false, version = false;
    std::vector<std::string> operands;
    const bool parsed = CommandLine::Parse(
        argc, argv, table,
        [&](size_t index, const std::string& value, std::string&) {
            switch (index) {
            case kOutput:
                opt.output = value;
                break;
            case kHeader:
                opt.header = true;
                break;
            case kName:
                opt.name = value;
                break;
            case kHelp:
                help = true;
                break;
            case kVersion:
                version = true;
                break;
            }
            return true;
        },
        operands, error);
    if (!parsed) return Parsed::Error;
    if (help) {
        std::cout << Usage();
        return Parsed::Exit;
    }
    if (version) {
        std::cout << "gantry-encode-shader " << GANTRY_VERSION << "\n";
        return Parsed::Exit;
    }
    if (operands.empty()) {
        error = "no input file (see --help)";
        return Parsed::Error;
    }
    if (operands.size() > 1) {
        error = "more than one input file: " + operands[0] + ", " + operands[1] + " (see --help)";
        return Parsed::Error;
    }
    opt.input = operands[0];
    if (opt.input.empty()) {
        error = "the input file name is empty";
        return Parsed::Error;
    }
    if (opt.name.empty()) opt.name = IdentifierFromFileName(opt.input);
    const std::string problem = NameProblem(opt.name);
    if (!problem.empty()) {
        error = "--name '" + opt.name + "' " + problem;
        return Parsed::Error;
    }
    return Parsed::Run;
}

// Writes bytes to path, replacing it; on failure, error holds the system's reason.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = CommandLine::ErrnoText(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = written ? 0 : errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = CommandLine::ErrnoText(written ? errno : writeError);
        return false;
    }
    return true;
}

int Fail(const std::string& message, int status) {
    std::cerr << "gantry-encode-shader: " << message << "\n";
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    std::string error;
    switch (ParseArguments(argc, argv, opt, error)) {
    case Parsed::Exit:
        return std::cout.flush() ? kSuccess : kFailure;
    case Parsed::Error:
        return Fail(error, kUsage);
    case Parsed::Run:
        break;
    }

    std::string plain;
    if (!CommandLine::ReadFileBytes(opt.input, MaxPlainShaderLength(), plain, error)) return Fail("cannot read " + opt.input + ": " + error, kFailure);
    EncodedShader enc;
    if (!EncodeShader(plain.data(), plain.size(), enc))
        return Fail(opt.input + " is longer than " + std::to_string(MaxPlainShaderLength()) + " bytes",
                    kFailure);

    if (opt.header) {
        std::ostringstream header;
        WriteHeader(header, opt, enc);
        if (opt.output.empty()) {
            std::cout << header.str();
            return std::cout.flush() ? kSuccess : Fail("cannot write to standard output", kFailure);
        }
        if (!WriteFile(opt.output, header.str(), error))
            return Fail("cannot write " + opt.output + ": " + error, kFailure);
        return kSuccess;
    }

    const std::string output = opt.output.empty() ? opt.input + ".enc" : opt.output;
    if (!WriteFile(output, enc.text, error)) return Fail("cannot write " + output + ": " + error, kFailure);
    std::cout << "length=" << enc.length << "\n"
              << "decoded_length=" << enc.decodedLength << "\n"
              << "check=" << enc.checkValue << "\n";
    return std::cout.flush() ? kSuccess : kFailure;
}
