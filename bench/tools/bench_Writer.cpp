// Building the database: the shipped size (2,514 entries) and a large one (250,000), end to end and with the
// bodies enciphered beforehand (the writer alone), plus the lint and the build of the real content/.
#include <content/Articles.h>
#include <content/Lint.h>
#include <content/Synthetic.h>
#include <jet4/FileSink.h>

#include <Unit_DESCrypt.h>
#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

const char* Key = "9081726";

// Counts pages and keeps nothing: the writer without any I/O.
class CountingSink : public jet4::PageSink {
public:
    void writePage(std::uint32_t, const jet4::Page&) override { ++pages; }
    std::uint64_t pages = 0;
};

// Entries with bodies enciphered ahead of time: a pool of 1,000 generated entries, cycled with fresh 编号.
jet4::ArticleSource pooled(std::uint64_t rows) {
    static const std::vector<jet4::ArticleRow> pool = [] {
        std::vector<jet4::ArticleRow> out;
        auto source = content::syntheticArticles(1000, Key, 7);
        jet4::ArticleRow r;
        while (source(r))
            out.push_back(r);
        return out;
    }();
    auto made = std::make_shared<std::uint64_t>(0);
    return [rows, made](jet4::ArticleRow& r) {
        if (*made >= rows)
            return false;
        r = pool[*made % pool.size()];
        r.id = static_cast<std::int32_t>(++*made);
        return true;
    };
}

void writerOnly(benchmark::State& state) {
    auto rows = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t pages = 0;
    for (auto _ : state) {
        CountingSink sink;
        jet4::writeArticleDatabase(pooled(rows), sink);
        pages = sink.pages;
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["MB"] = static_cast<double>(pages) * 4096 / 1e6;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK(writerOnly)->Arg(2514)->Unit(benchmark::kMillisecond);
BENCHMARK(writerOnly)->Arg(250000)->Iterations(1)->Unit(benchmark::kSecond);

// Generated entries, enciphered while building, written to a file that replaces its target when complete.
void synthToFile(benchmark::State& state) {
    auto rows = static_cast<std::uint64_t>(state.range(0));
    std::filesystem::path path = std::filesystem::temp_directory_path() / "velmora-bench-synth.mdb";
    std::uint64_t pages = 0;
    for (auto _ : state) {
        jet4::AtomicFileSink sink(path);
        auto summary = jet4::writeArticleDatabase(content::syntheticArticles(rows, Key), sink);
        sink.commit(summary.pageCount);
        pages = summary.pageCount;
    }
    std::filesystem::remove(path);
    state.counters["pages"] = static_cast<double>(pages);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK(synthToFile)->Arg(2514)->Unit(benchmark::kMillisecond);
BENCHMARK(synthToFile)->Arg(250000)->Iterations(1)->Unit(benchmark::kSecond);

// What the build does with content/: read, check the limits, encipher, write.
void buildContent(benchmark::State& state) {
    auto files = content::sourceFiles({VELMORA_CONTENT_DIR});
    std::size_t entries = 0;
    for (auto _ : state) {
        auto rows = content::prepareArticles(content::readSources(files), Key);
        CountingSink sink;
        jet4::writeArticleDatabase(jet4::articlesFrom(rows), sink);
        entries = rows.size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(buildContent)->Unit(benchmark::kMillisecond);

void lintContent(benchmark::State& state) {
    auto entries = content::readSources(content::sourceFiles({VELMORA_CONTENT_DIR}));
    for (auto _ : state)
        benchmark::DoNotOptimize(content::lintEntries(entries));
    state.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(lintContent)->Unit(benchmark::kMillisecond);

// The cipher's share: enciphering one 1,300-byte body.
void encipherBody(benchmark::State& state) {
    std::string body(1300, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(DesEncryptHex(body, Key));
    state.SetBytesProcessed(state.iterations() * 1300);
}
BENCHMARK(encipherBody);

} // namespace

BENCHMARK_MAIN();
