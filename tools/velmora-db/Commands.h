#pragma once

#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The subcommands of velmora-db. Each takes its arguments (after the subcommand's name), prints what it has
// to say, and returns the process exit code: 0 success, 1 failure (bad input, a check that fails), 2 misuse.
// An exception that leaves a command is reported by main as a failure of that command.
using CommandArguments = std::vector<std::string>;

int buildCommand(const CommandArguments& args);
int dumpCommand(const CommandArguments& args);
int checkCommand(const CommandArguments& args);
int synthCommand(const CommandArguments& args);
int lintCommand(const CommandArguments& args);
// find WORD FILE: the program's own title search from the command line. WORD loses the stock phrases as in
// the search box, the title search runs on FILE through Connection and Query with WORD as its bound value,
// and each match prints as one line: 编号, a tab, the title (UTF-8; a CR, LF, tab or backslash in it written
// as \r, \n, \t, \\). Succeeds also when nothing matches.
int findCommand(const CommandArguments& args);

// Prints "velmora-db <command>: <message>" on stderr and returns `code`.
int report(const char* command, const std::string& message, int code);

// Prints "velmora-db <command>: <message>" (when there is one) and the command's usage line from the table
// of commands on stderr, and returns 2.
int misuse(const char* command, const std::string& message = {});

// A command's arguments split into options and operands, options anywhere on the line: one of `valued`
// followed by its value, or one of `flags` alone (its value then empty). Any other argument is an operand, in
// order, except that a command with options refuses one that looks like an unknown option.
struct ParsedArguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> operands;
    std::string problem; // "-o needs a value", or empty when the arguments parse

    bool has(const std::string& option) const { return options.count(option) != 0; }
};
ParsedArguments parseArguments(const CommandArguments& args, const std::vector<std::string>& valued,
                               const std::vector<std::string>& flags = {});

// The whole of `text` as a number of type T; false for anything else (blanks, a sign T cannot take, a value
// out of T's range).
template <typename T> bool parseNumber(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}
