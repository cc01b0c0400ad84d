#include "Commands.h"

#include <content/Lint.h>

#include <cstdio>
#include <map>

int lintCommand(const CommandArguments& args) {
    const char* usage = "usage: velmora-db lint [--run-limit N] DIR_OR_FILE...";
    content::LintOptions options;
    CommandArguments sources = args;
    if (!sources.empty() && sources.front() == "--run-limit") {
        if (sources.size() < 2 || sources[1].empty() ||
            sources[1].find_first_not_of("0123456789") != std::string::npos || sources[1].size() > 9 ||
            std::stoul(sources[1]) == 0)
            return report("lint", "--run-limit needs a whole number of bodies from 1 up", 2);
        options.repeatedRunLimit = std::stoul(sources[1]);
        sources.erase(sources.begin(), sources.begin() + 2);
    }
    if (sources.empty())
        return report("lint", usage, 2);
    std::vector<std::filesystem::path> files;
    try {
        files = content::sourceFiles(sources);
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
    auto problems = content::lintEntries(entries, options);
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
