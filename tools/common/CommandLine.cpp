/*
 * Turns a table of options into calls to a handler and offers the text and file helpers that
 * command line tools need. Parse builds the getopt_long tables from the options, passes each
 * option found to the handler by its index in that vector, and collects what is left as operands.
 * It works on getopt's global state, so two parses must not run at the same time. Failure is a
 * false return; the number parsers and ReadFileBytes then leave their result untouched, while
 * Parse may already have called the handler for earlier options.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace CommandLine {

namespace {

// getopt_long reports a long option by the value in its table; values above every
// character keep them apart from short options.
const int kLongBase = 0x100;

std::string NameOf(const Option& option) {
    return std::string("--") + option.name;
}

} // namespace

bool Parse(int argc, char** argv, const std::vector<Option>& options, const OptionHandler& handler,
           std::vector<std::string>& operands, std::string& error) {
    // ':' first: a missing value comes back as ':' instead of a message of getopt's own.
    std::string shortOptions = ":";
    std::vector<struct option> table;
    for (size_t i = 0; i < options.size(); ++i) {
        const Option& o = options[i];
        // The code carries the position in the options vector: entry 2 is reported as 0x102, and
        // indexOf subtracts the base again.
        table.push_back(
            {o.name, o.hasValue ? required_argument : no_argument, nullptr, kLongBase + static_cast<int>(i)});
        // A zero shortName means the option has only its long form; a ':' after the letter tells
        // getopt that a value follows.
        if (o.shortName) {
            shortOptions += o.shortName;
            if (o.hasValue) shortOptions += ':';
        }
    }
    // getopt_long finds the end of the table by this all-zero entry.
    table.push_back({nullptr, 0, nullptr, 0});

    auto indexOf = [&](int code) -> long {
        if (code >= kLongBase) return code - kLongBase;
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i].shortName == code) return static_cast<long>(i);
        return -1;
    };

    opterr = 0;
    optind = 0; // 0: GNU getopt starts afresh, so a second parse in one process works
    for (;;) {
        const int code = getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            // The element just read; with permutation, operands may have been skipped,
            // but never past the option getopt stopped at.
            const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            // optopt holds the short letter, the table code of a known long option used wrongly,
            // or 0 for an unknown long name. So "--name" without its required value is reported by
            // name, and "--colour=red", if unknown, is cut at '=' to "--colour".
            const long index = indexOf(optopt);
            if (code == ':')
                error = (index >= 0 ? NameOf(options[static_cast<size_t>(index)]) : given) + " needs a value";
            else if (optopt >= kLongBase && index >= 0)
                error = NameOf(options[static_cast<size_t>(index)]) + " takes no value";
            else if (optopt > 0)
                error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
            else
                error = "unknown option '" + given.substr(0, given.find('=')) + "'";
            error += " (see --help)";
            return false;
        }
        const long index = indexOf(code);
        if (index < 0) {
            error = "unknown option (see --help)";
            return false;
        }
        // An option without a value arrives as "", the same as an explicitly empty one. On false
        // the handler's own error text is passed on.
        if (!handler(static_cast<size_t>(index), optarg ? optarg : "", error)) return false;
    }
    // GNU getopt by default moves operands behind the options in argv, so those written between
    // options are found here too.
    for (int i = optind; i < argc; ++i)
        operands.push_back(argv[i]);
    return true;
}

bool ParseWholeNumber(std::string_view text, long long low, long long high, long long& value) {
    if (text.empty() || text[0] == '+') return false;
    long long parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    // The whole text must be used up: "12x" stops at the x and is refused, as is a number too
    // large for long long. Both limits are inclusive.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParseFloat(std::string_view text, float& value) {
    if (text.empty() || text[0] == '+') return false;
    float parsed = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so finiteness needs its own check.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Empty items are kept: "a, ,b" gives "a", "" and "b", and an empty text gives one empty item.
std::vector<std::string> SplitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        items.push_back(
            Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

bool ReadFileBytes(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = ErrnoText(errno);
        return false;
    }
    std::string read;
    char buffer[65536];
    size_t got = 0;
    // A file above the limit is no error here: reading stops once the limit is passed, at most one
    // buffer beyond it, so the caller must compare the size of bytes with limit.
    while (read.size() <= limit && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        read.append(buffer, got);
    // errno is saved first because fclose may change it.
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError) {
        error = ErrnoText(readError);
        return false;
    }
    bytes.swap(read);
    return true;
}

} // namespace CommandLine
