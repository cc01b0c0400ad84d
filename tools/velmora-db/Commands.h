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

// Prints "velmora-db <command>: <message>" on stderr and returns `code`.
int report(const char* command, const std::string& message, int code);
