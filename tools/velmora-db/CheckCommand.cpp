/*
 * Runs the database checker on each named file in turn. A file that cannot be loaded or checked is
 * reported and the others still run; each problem prints on stderr before that file's summary, and
 * the exit status is 1 if any file failed.
 */
#include "Commands.h"

#include <jet4/Checker.h>

#include <cstdio>

int checkCommand(const CommandArguments& args) {
    if (args.empty())
        return misuse("check");
    int status = 0;
    for (const std::string& path : args) {
        jet4::CheckResult result;
        try {
            result = jet4::checkDatabase(jet4::JetFile::load(path));
        } catch (const std::exception& e) {
            status = report("check", e.what(), 1);
            continue;
        }
        for (const std::string& p : result.problems)
            std::fprintf(stderr, "%s: %s\n", path.c_str(), p.c_str());
        if (result.ok()) {
            std::printf("%s: ok (%zu tables, %zu rows, %zu index entries)\n", path.c_str(), result.tables,
                        result.rows, result.indexEntries);
        } else {
            std::fprintf(stderr, "%s: %zu problem(s)\n", path.c_str(), result.problems.size());
            status = 1;
        }
    }
    return status;
}
