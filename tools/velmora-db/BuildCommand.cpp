#include "Commands.h"

#include <content/Articles.h>
#include <jet4/FileSink.h>

#include <velmora/Settings.h>

#include <cstdio>

int buildCommand(const CommandArguments& args) {
    std::vector<std::string> sources;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size())
                return report("build", "-o needs a file name", 2);
            output = args[++i];
        } else {
            sources.push_back(args[i]);
        }
    }
    if (sources.empty() || output.empty())
        return report("build", "usage: velmora-db build SOURCE... -o FILE", 2);

    std::vector<jet4::ArticleRow> rows;
    try {
        rows = content::prepareArticles(content::readSources(content::sourceFiles(sources)),
                                        Settings::ContentKey);
    } catch (const content::SourceError& e) {
        return report("build", e.what(), 1);
    }
    if (rows.empty())
        return report("build", "the sources hold no entries", 1);

    jet4::AtomicFileSink sink(output);
    auto summary = jet4::writeArticleDatabase(jet4::articlesFrom(rows), sink);
    sink.commit(summary.pageCount);
    std::printf("%s: %zu entries, %u pages\n", output.c_str(), rows.size(), summary.pageCount);
    return 0;
}
