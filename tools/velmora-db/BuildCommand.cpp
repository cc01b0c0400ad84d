/*
 * Builds an Article database from source files or folders: the entries are read and prepared with
 * the content key, an empty result is refused, and the database is written through a file sink for
 * -o. commit runs only after the whole database has been written, so an exception on the way
 * leaves the sink uncommitted.
 */
#include "Commands.h"

#include <content/Articles.h>
#include <jet4/FileSink.h>

#include <velmora/Settings.h>

#include <cstdio>

int buildCommand(const CommandArguments& args) {
    const ParsedArguments parsed = parseArguments(args, {"-o"});
    if (!parsed.problem.empty() || parsed.operands.empty() || !parsed.has("-o"))
        return misuse("build", parsed.problem);
    const std::string& output = parsed.options.at("-o");
    const std::vector<jet4::ArticleRow> rows = content::prepareArticles(
        content::readSources(content::sourceFiles(parsed.operands)), Settings::ContentKey);
    if (rows.empty())
        return report("build", "the sources hold no entries", 1);

    jet4::AtomicFileSink sink(output);
    auto summary = jet4::writeArticleDatabase(jet4::articlesFrom(rows), sink);
    sink.commit(summary.pageCount);
    std::printf("%s: %zu entries, %u pages\n", output.c_str(), rows.size(), summary.pageCount);
    return 0;
}
