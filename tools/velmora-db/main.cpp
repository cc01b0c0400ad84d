#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const CommandArguments&);
};

// One line per subcommand.
const Command Commands[] = {
    {"build", "build SOURCE... -o FILE      write the database from source text files or folders",
     buildCommand},
    {"dump", "dump FILE [编号...]            print the entries, bodies deciphered, as UTF-8", dumpCommand},
    {"check", "check FILE...                 verify the file's structure", checkCommand},
    {"synth", "synth --rows N -o FILE        write a database of N generated entries", synthCommand},
    {"lint",
     "lint [--run-limit N] [--aliases FILE] [--figures] SOURCE...  check the source text against the content "
     "rules (N: the most bodies one run of 8 characters may be in, instead of 2% of them; FILE: the alias "
     "table, else aliases.txt beside the sources; --figures: print the counts too)",
     lintCommand},
    {"find", "find WORD FILE                print 编号 and title of the entries whose title holds WORD",
     findCommand},
};

int usage(std::FILE* out) {
    std::fprintf(out, "usage: velmora-db COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& c : Commands)
        std::fprintf(out, "  %s\n", c.usage);
    return out == stdout ? 0 : 2;
}

} // namespace

int report(const char* command, const std::string& message, int code) {
    std::fprintf(stderr, "velmora-db %s: %s\n", command, message.c_str());
    return code;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(stderr);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0)
        return usage(stdout);
    for (const Command& c : Commands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        CommandArguments args(argv + 2, argv + argc);
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            return report(c.name, e.what(), 1);
        }
    }
    std::fprintf(stderr, "velmora-db: unknown command \"%s\"\n", argv[1]);
    return usage(stderr);
}
