// From the grid click to the page written: deciphering the longest stored body (604 blocks), marking it up and
// writing the page whole, as DBGrid1CellClick does.
#include "ArticlePage.h"
#include "Unit_DESCrypt.h"
#include "text/Gbk.h"

#include <velmora/Settings.h>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_WriteArticlePageLongestBody(benchmark::State& state) {
    std::string body = "<p align=\"left\" style=\"line-height: 150%\">";
    while (body.size() < 604 * 8)
        body += gbk::fromUtf8("梦见大水冲进屋里，主财源将至。");
    body.resize(604 * 8 - 2);
    const std::string hex = DesEncryptHex(body, Settings::ContentKey);
    QTemporaryDir folder;
    for (auto _ : state)
        WriteArticlePage(folder.path(), "34001", QStringLiteral("梦见大水,梦见洪水冲进屋"), hex);
    state.counters["blocks"] = static_cast<double>(hex.size() / 16);
}
BENCHMARK(BM_WriteArticlePageLongestBody)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
