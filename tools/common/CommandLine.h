// Command-line parsing shared by the tools: GNU long options through getopt_long
// ("--name value" and "--name=value", short forms where a tool has them), messages that
// name what is wrong, and numbers read without regard to the locale.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CommandLine {

struct Option {
    const char* name; // long name, without the dashes
    bool hasValue;
    char shortName; // 0: none
};

// Called once per option found, with its index in the option table and its value (empty
// for an option without one). False, with error set, stops the parse.
using OptionHandler = std::function<bool(size_t index, const std::string& value, std::string& error)>;

// Walks argv once. Arguments that are not options go to operands, in order ("--" ends the
// options). False, with error set to one line, for an unknown option ("unknown option
// '--fast'"), an option missing its value ("--frames needs a value"), a value given to an
// option that takes none, or a handler's refusal.
bool Parse(int argc, char** argv, const std::vector<Option>& options, const OptionHandler& handler,
           std::vector<std::string>& operands, std::string& error);

// A whole decimal number in [low, high] and nothing else ("+", blanks, "0x" refused).
bool ParseWholeNumber(std::string_view text, long long low, long long high, long long& value);
// A finite decimal number ("1", "-0.5", "2.5e-3") and nothing else.
bool ParseFloat(std::string_view text, float& value);

// The text without blanks (spaces, tabs) at either end.
std::string Trim(std::string_view text);
// The items of a separated list, each trimmed; "a, b ,c" gives a, b, c. Empty items are
// kept (as empty strings) for the caller to refuse.
std::vector<std::string> SplitList(std::string_view text, char separator);

// errno's text, for "cannot read FILE: <reason>".
std::string ErrnoText(int error);

// The bytes of the file at path, read until its end or until they are more than limit (one
// byte over is enough for the caller to refuse the file). False, with error set to the
// system's reason, when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, size_t limit, std::string& bytes, std::string& error);

} // namespace CommandLine
