/*
 * Dispatches velmora-db commands: main matches the first argument against the Commands table and
 * hands the remaining arguments to that command's function. Any std::exception the command throws
 * becomes a message and exit code 1. Commands share parseArguments to split options from operands,
 * misuse to report bad arguments with the command's usage line and exit code 2, and report to
 * print one prefixed error line. With no command, an unknown command or a request for help, main
 * prints the help text listing every table entry.
 */
#include "Commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct Command {
    const char* name;
    const char* synopsis; // the arguments, as the usage line shows them
    const char* summary;
    int (*run)(const CommandArguments&);
};

// Each command's usage and options, for both the help text and the command's own usage line.
const Command Commands[] = {
    {"build", "build SOURCE... -o FILE", "write the database from source text files or folders",
     buildCommand},
    {"dump", "dump FILE [编号...]", "print the entries, bodies deciphered, as UTF-8", dumpCommand},
    {"check", "check FILE...", "verify the file's structure", checkCommand},
    {"synth", "synth --rows N [--seed S] -o FILE", "write a database of N generated entries", synthCommand},
    {"lint", "lint [--run-limit N] [--aliases FILE] [--figures] SOURCE...",
     "check the source text against the content rules (N: the most bodies one run of 8 characters may be "
     "in, instead of 2% of them; FILE: the alias table, else aliases.txt beside the sources; --figures: "
     "print the counts too)",
     lintCommand},
    {"find", "find WORD FILE", "print 编号 and title of the entries whose title holds WORD", findCommand},
};

int help(std::FILE* out) {
    std::fprintf(out, "usage: velmora-db COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& c : Commands)
        std::fprintf(out, "  %-36s %s\n", c.synopsis, c.summary);
    // Exit 0 when help was asked for on stdout, 2 when it is shown on stderr because the command
    // was missing or unknown.
    return out == stdout ? 0 : 2;
}

} // namespace

int report(const char* command, const std::string& message, int code) {
    std::fprintf(stderr, "velmora-db %s: %s\n", command, message.c_str());
    return code;
}

int misuse(const char* command, const std::string& message) {
    if (!message.empty())
        report(command, message, 2);
    // The usage line is found by matching the name against Commands, so a name not in the table
    // gets only the message.
    for (const Command& c : Commands) {
        if (std::strcmp(c.name, command) == 0)
            report(command, std::string("usage: velmora-db ") + c.synopsis, 2);
    }
    return 2;
}

// Options in valued take the next argument as their value and flags take none; for example, --rows
// 5 -o x.db with valued {--rows, -o} gives options {--rows: 5, -o: x.db} and no operands. When
// several problems occur, only the last one is kept.
ParsedArguments parseArguments(const CommandArguments& args, const std::vector<std::string>& valued,
                               const std::vector<std::string>& flags) {
    ParsedArguments parsed;
    const auto among = [](const std::vector<std::string>& options, const std::string& a) {
        return std::find(options.begin(), options.end(), a) != options.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (among(flags, args[i])) {
            // A flag is stored with an empty value so that its name is present in options.
            parsed.options[args[i]];
        } else if (!among(valued, args[i])) {
            // A lone - counts as an operand, and when a command lists no options at all, every
            // dash word is an operand; an unknown option sets the problem and is still added to
            // the operands.
            if (args[i].size() > 1 && args[i].front() == '-' && (!flags.empty() || !valued.empty()))
                parsed.problem = "unknown option \"" + args[i] + "\"";
            parsed.operands.push_back(args[i]);
        } else if (i + 1 >= args.size()) {
            parsed.problem = args[i] + " needs a value";
        } else if (!parsed.options.emplace(args[i], args[i + 1]).second) {
            parsed.problem = args[i] + " is given twice";
        } else {
            ++i;
        }
    }
    return parsed;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return help(stderr);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0)
        return help(stdout);
    for (const Command& c : Commands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        try {
            return c.run(CommandArguments(argv + 2, argv + argc));
        } catch (const std::exception& e) {
            return report(c.name, e.what(), 1);
        }
    }
    std::fprintf(stderr, "velmora-db: unknown command \"%s\"\n", argv[1]);
    return help(stderr);
}
