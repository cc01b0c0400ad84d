#include "Commands.h"

#include <content/Lint.h>

#include <cstdio>
#include <map>

int lintCommand(const CommandArguments& args) {
    if (args.empty())
        return report("lint", "usage: velmora-db lint DIR_OR_FILE...", 2);
    std::vector<std::filesystem::path> files;
    try {
        files = content::sourceFiles(args);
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
    auto problems = content::lintEntries(entries);
    for (const auto& f : failures)
        std::fprintf(stderr, "%s\n", f.c_str());
    std::map<std::string, std::size_t> problemsPerFile;
    for (const auto& p : problems) {
        std::fprintf(stderr, "%s\n", p.text().c_str());
        ++problemsPerFile[p.file];
    }
    for (const auto& [file, count] : perFile)
        std::printf("%s: %zu entries, %zu problems\n", file.c_str(), count, problemsPerFile[file]);
    std::size_t total = problems.size() + failures.size();
    if (total) {
        std::fprintf(stderr, "velmora-db lint: %zu problem(s) in %zu entries\n", total, entries.size());
        return 1;
    }
    std::printf("%zu entries, no problems\n", entries.size());
    return 0;
}
