/*
 * Writes a database of generated entries: --rows and -o are required, --seed defaults to 1, and
 * the generated articles go straight to the database writer, whose page count is passed to the
 * sink's commit and printed.
 */
#include "Commands.h"

#include <content/Synthetic.h>
#include <jet4/FileSink.h>

#include <velmora/Settings.h>

#include <cstdio>

int synthCommand(const CommandArguments& args) {
    const ParsedArguments parsed = parseArguments(args, {"--rows", "--seed", "-o"});
    if (!parsed.problem.empty() || !parsed.operands.empty() || !parsed.has("--rows") || !parsed.has("-o"))
        return misuse("synth", parsed.problem);
    std::uint64_t rows = 0;
    std::uint64_t seed = 1;
    // The row count must fit a signed 32-bit int, so 2147483647 is accepted and 2147483648 is
    // refused.
    if (!parseNumber(parsed.options.at("--rows"), rows) || rows > 2147483647u)
        return misuse("synth", "--rows needs a number from 0 to 2147483647");
    if (parsed.has("--seed") && !parseNumber(parsed.options.at("--seed"), seed))
        return misuse("synth", "--seed needs a whole number");
    const std::string& output = parsed.options.at("-o");
    jet4::AtomicFileSink sink(output);
    auto summary =
        jet4::writeArticleDatabase(content::syntheticArticles(rows, Settings::ContentKey, seed), sink);
    // Reached only once writing has finished; an exception thrown while writing skips the commit,
    // and main reports it with exit code 1.
    sink.commit(summary.pageCount);
    std::printf("%s: %llu entries, %u pages\n", output.c_str(), static_cast<unsigned long long>(rows),
                summary.pageCount);
    return 0;
}
