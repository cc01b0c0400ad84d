#include "Commands.h"

#include <content/Synthetic.h>
#include <jet4/FileSink.h>

#include <velmora/Settings.h>

#include <charconv>
#include <cstdio>

namespace {

bool parseNumber(const std::string& text, std::uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

int synthCommand(const CommandArguments& args) {
    std::uint64_t rows = 0, seed = 1;
    bool haveRows = false;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool last = i + 1 >= args.size();
        if (args[i] == "--rows" && !last) {
            if (!parseNumber(args[++i], rows) || rows > 2147483647u)
                return report("synth", "--rows needs a number from 0 to 2147483647", 2);
            haveRows = true;
        } else if (args[i] == "--seed" && !last) {
            if (!parseNumber(args[++i], seed))
                return report("synth", "--seed needs a number", 2);
        } else if (args[i] == "-o" && !last) {
            output = args[++i];
        } else {
            return report("synth", "usage: velmora-db synth --rows N [--seed S] -o FILE", 2);
        }
    }
    if (!haveRows || output.empty())
        return report("synth", "usage: velmora-db synth --rows N [--seed S] -o FILE", 2);
    jet4::AtomicFileSink sink(output);
    auto summary =
        jet4::writeArticleDatabase(content::syntheticArticles(rows, Settings::ContentKey, seed), sink);
    sink.commit(summary.pageCount);
    std::printf("%s: %llu entries, %u pages\n", output.c_str(), static_cast<unsigned long long>(rows),
                summary.pageCount);
    return 0;
}
