#include "Commands.h"

#include <content/Lint.h>

#include <cstdio>
#include <map>

namespace {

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
    const char* usage = "usage: velmora-db lint [--run-limit N] [--aliases FILE] [--figures] DIR_OR_FILE...";
    content::LintOptions options;
    CommandArguments sources;
    std::string aliasFile;
    bool figures = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--run-limit") {
            const std::string value = i + 1 < args.size() ? args[i + 1] : "";
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                value.size() > 9 || std::stoul(value) == 0)
                return report("lint", "--run-limit needs a whole number of bodies from 1 up", 2);
            options.repeatedRunLimit = std::stoul(value);
            ++i;
        } else if (a == "--aliases") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return report("lint", "--aliases needs the alias table's file", 2);
            aliasFile = args[++i];
        } else if (a == "--figures") {
            figures = true;
        } else if (a.size() > 1 && a.front() == '-') {
            return report("lint", "unknown option \"" + a + "\"; " + usage, 2);
        } else {
            sources.push_back(a);
        }
    }
    if (sources.empty())
        return report("lint", usage, 2);
    std::vector<std::filesystem::path> files;
    try {
        files = content::sourceFiles(sources);
        std::optional<std::filesystem::path> table =
            aliasFile.empty() ? content::aliasTableBeside(sources) : std::filesystem::path(aliasFile);
        if (table) {
            options.aliases = content::readAliasTable(*table);
            std::printf("alias table %s: %zu groups\n", table->string().c_str(),
                        options.aliases.groups.size());
        } else {
            std::printf("no alias table (%s) beside the sources: phrasings are held to their own words\n",
                        std::string(content::AliasTableFileName).c_str());
        }
    } catch (const content::SourceError& e) {
        return report("lint", e.what(), 1);
    }
    std::vector<content::SourceEntry> entries;
    std::vector<std::string> failures;
    std::map<std::string, std::size_t> perFile;
    for (const auto& f : files) {
        try {
            auto parsed = content::readSources({f});
            perFile[f.string()] = parsed.size();
            entries.insert(entries.end(), parsed.begin(), parsed.end());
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
    for (const auto& [file, count] : perFile)
        std::printf("%s: %zu entries, %zu problems\n", file.c_str(), count, problemsPerFile[file]);
    if (figures)
        printFigures(result, perFile);
    std::size_t total = problems.size() + failures.size();
    if (total) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmora-db lint: %zu problem(s) in %zu entries\n", total, entries.size());
        return 1;
    }
    std::printf("%zu entries, no problems\n", entries.size());
    return 0;
}
