/*
 * Runs the lint command: it parses the options, loads an alias table if one is found, reads each
 * source file separately, lints all entries together, and prints per-file counts to stdout and
 * each problem to stderr. A file that cannot be read counts as a failure and does not stop the
 * run. Read failures and lint problems together set the exit code: 1 if there are any, 0 if there
 * are none. With --figures, the report's counts follow the per-file lines.
 */
#include "Commands.h"

#include <content/Lint.h>

#include <cstdio>
#include <map>

namespace {

// The attribution share is guarded against zero bodies, so 3 attributed of 40 bodies prints 7.5%
// and 0 bodies prints 0.0%.
void printFigures(const content::LintReport& report, const std::map<std::string, std::size_t>& perFile) {
    const content::LintFigures& f = report.figures;
    std::printf("\nfigures:\n");
    for (const auto& [file, count] : perFile)
        std::printf("  entries in %s: %zu\n", file.c_str(), count);
    std::printf(
        "  anonymous attribution: %zu of %zu bodies (%.1f%%, at most %zu%%)\n", f.attributedBodies, f.bodies,
        f.bodies ? 100.0 * static_cast<double>(f.attributedBodies) / static_cast<double>(f.bodies) : 0.0,
        content::AttributionPercent);
    for (const auto& [rule, count] : f.ruleHits)
        std::printf("  hits of the rule \"%s\": %zu\n", rule.c_str(), count);
    for (const auto& run : f.commonRuns)
        std::printf("  run in %zu bodies: \"%s\"\n", run.bodies, run.text.c_str());
}

} // namespace

int lintCommand(const CommandArguments& args) {
    const ParsedArguments parsed = parseArguments(args, {"--run-limit", "--aliases"}, {"--figures"});
    if (!parsed.problem.empty() || parsed.operands.empty())
        return misuse("lint", parsed.problem);
    const CommandArguments& sources = parsed.operands;
    content::LintOptions options;
    // A given --run-limit must parse as a number and be at least 1; without the option,
    // repeatedRunLimit keeps the value LintOptions gives it.
    if (parsed.has("--run-limit") &&
        (!parseNumber(parsed.options.at("--run-limit"), options.repeatedRunLimit) ||
         options.repeatedRunLimit == 0))
        return misuse("lint", "--run-limit needs a whole number of bodies from 1 up");
    const std::string aliasFile = parsed.has("--aliases") ? parsed.options.at("--aliases") : "";
    const bool figures = parsed.has("--figures");
    const std::vector<std::filesystem::path> files = content::sourceFiles(sources);
    // Without --aliases the table is looked for beside the sources, which may find none; a path
    // given with --aliases is used as it stands.
    const std::optional<std::filesystem::path> table =
        aliasFile.empty() ? content::aliasTableBeside(sources) : std::filesystem::path(aliasFile);
    if (table) {
        options.aliases = content::readAliasTable(*table);
        std::printf("alias table %s: %zu groups\n", table->string().c_str(), options.aliases.groups.size());
    } else {
        std::printf("no alias table (%s) beside the sources: phrasings are held to their own words\n",
                    std::string(content::AliasTableFileName).c_str());
    }
    std::vector<content::SourceEntry> entries;
    std::vector<std::string> failures;
    std::map<std::string, std::size_t> perFile;
    // Reading one file at a time lets the other files still be linted when one fails; a failed
    // file gets no perFile entry and so no count line below.
    for (const auto& f : files) {
        try {
            const auto read = content::readSources({f});
            perFile[f.string()] = read.size();
            entries.insert(entries.end(), read.begin(), read.end());
        } catch (const content::SourceError& e) {
            failures.push_back(e.what());
        }
    }
    auto result = content::lintReport(entries, options);
    const auto& problems = result.problems;
    for (const auto& f : failures)
        std::fprintf(stderr, "%s\n", f.c_str());
    std::map<std::string, std::size_t> problemsPerFile;
    for (const auto& p : problems) {
        std::fprintf(stderr, "%s\n", p.text().c_str());
        ++problemsPerFile[p.file];
    }
    // problemsPerFile[file] inserts a zero count for a file that had no problems.
    for (const auto& [file, count] : perFile)
        std::printf("%s: %zu entries, %zu problems\n", file.c_str(), count, problemsPerFile[file]);
    if (figures)
        printFigures(result, perFile);
    std::size_t total = problems.size() + failures.size();
    if (total) {
        // Flushing stdout first keeps the count lines ahead of the stderr summary when both
        // streams go to the same terminal or file.
        std::fflush(stdout);
        std::fprintf(stderr, "velmora-db lint: %zu problem(s) in %zu entries\n", total, entries.size());
        return 1;
    }
    std::printf("%zu entries, no problems\n", entries.size());
    return 0;
}
