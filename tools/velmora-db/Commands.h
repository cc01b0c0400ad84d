#pragma once

#include <string>
#include <vector>

// The subcommands of velmora-db. Each takes its arguments (after the subcommand's name), prints what it has
// to say, and returns the process exit code: 0 success, 1 failure (bad input, a check that fails), 2 misuse.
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
