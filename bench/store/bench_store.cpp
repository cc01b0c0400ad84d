// The article store, timed the way the window uses it, on generated databases of 2,514 and 250,000 entries:
//   ConnectAndFirstQuery  a fresh connection and "Select * from Article" (start-up's first query)
//   Refresh               the refresh statement on an open connection
//   TitleSearch           the title search for 梦见蛇 (keyword 蛇) on an open connection
//   ReadEveryField        a fresh connection, "Select * from Article" and every field of every row read
// The files come from the target velmora_store_bench_data; another folder can be given with --data DIR.
#include "Connection.h"
#include "Query.h"
#include "Search.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string dataFolder = VELMORA_STORE_BENCH_DATA;

std::string fileFor(int rows) {
    return dataFolder + "/synth-" + std::to_string(rows) + ".mdb";
}

bool haveFile(benchmark::State& state, const std::string& file) {
    if (std::filesystem::exists(file))
        return true;
    state.SkipWithError(("no " + file + ": build the target velmora_store_bench_data").c_str());
    return false;
}

void run(Query& query, std::string_view statement, const std::string* keyword = nullptr) {
    query.close();
    query.setStatement(std::string(statement));
    if (keyword)
        query.bindText(*keyword);
    query.open();
}

// A connection to the file with "Select * from Article" run, as the window has it after start-up.
struct Started {
    Connection connection;
    Query query{connection};

    explicit Started(const std::string& file) {
        connection.setConnectionString(Connection::jetConnectionString(file));
        run(query, AllArticlesStatement);
    }
};

void ConnectAndFirstQuery(benchmark::State& state) {
    const std::string file = fileFor(static_cast<int>(state.range(0)));
    if (!haveFile(state, file))
        return;
    for (auto _ : state) {
        Started started(file);
        benchmark::DoNotOptimize(started.query.recordCount());
    }
}

// One statement run again and again on a started connection.
void timeStatement(benchmark::State& state, std::string_view statement,
                   const std::string* keyword = nullptr) {
    const std::string file = fileFor(static_cast<int>(state.range(0)));
    if (!haveFile(state, file))
        return;
    Started started(file);
    for (auto _ : state) {
        run(started.query, statement, keyword);
        benchmark::DoNotOptimize(started.query.recordCount());
    }
}

void Refresh(benchmark::State& state) {
    timeStatement(state, RefreshStatement);
}

void TitleSearch(benchmark::State& state) {
    const std::string keyword = RemoveStockPhrases("梦见蛇");
    timeStatement(state, TitleSearchStatement, &keyword);
}

void ReadEveryField(benchmark::State& state) {
    const std::string file = fileFor(static_cast<int>(state.range(0)));
    if (!haveFile(state, file))
        return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Started started(file);
        const int rows = started.query.recordCount();
        for (int row = 0; row < rows; ++row) {
            for (int field = 0; field < 3; ++field)
                bytes += started.query.value(row, field).size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

} // namespace

BENCHMARK(ConnectAndFirstQuery)->Arg(2514)->Arg(250000)->Unit(benchmark::kMillisecond);
BENCHMARK(Refresh)->Arg(2514)->Arg(250000)->Unit(benchmark::kMillisecond);
BENCHMARK(TitleSearch)->Arg(2514)->Arg(250000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadEveryField)->Arg(2514)->Arg(250000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0) {
            dataFolder = argv[i + 1];
            for (int j = i; j + 2 < argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
