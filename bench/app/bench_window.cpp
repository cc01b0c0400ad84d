// The window's handlers, timed through the window itself (offscreen):
// - DBGrid1CellClick on the longest body the format allows in the shipped table (604 blocks): from the click
// to
//   the page written (the view's loading runs on afterwards and is not waited for);
// - Button_SearchClick at the shipped table's size and at 250,000 entries, with a match and without one (no
//   match lists every entry again), and Button_RefreshClick for comparison.
// The 250,000-entry database is written once by the project's Jet 4 writer and kept beside the benchmark.

#include "Application.h"
#include "ArticlePage.h"
#include "DataSource.h"
#include "FixtureDatabase.h"
#include "MessageBox.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

// A GBK body of exactly `blocks` enciphered blocks: 8 bytes per block, Chinese text of 2-byte characters.
std::string bodyOfBlocks(int blocks) {
    const std::string phrase = "梦见山水，主心境开阔。"; // 11 characters, 22 GBK bytes
    std::string body;
    while (body.size() / 3 * 2 < std::size_t(blocks) * 8)
        body += phrase;
    // Cut back to whole characters: 3 UTF-8 bytes each, 2 GBK bytes each.
    body.resize(std::size_t(blocks) * 8 / 2 * 3);
    return body;
}

QString databaseOf(int entries) {
    const QString path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench-window-%1.mdb").arg(entries);
    if (QFileInfo::exists(path))
        return path;
    std::vector<FixtureEntry> rows;
    rows.reserve(entries);
    static const char* const things[] = {"蛇", "水", "山", "火", "门", "鱼",
                                         "月", "船", "桥", "雨", "花", "狗"};
    for (int i = 0; i < entries; ++i) {
        const std::string thing = things[i % 12];
        rows.push_back({i + 1, "梦见" + thing + std::to_string(i) + ",梦到" + thing,
                        "梦见" + thing + "，主吉。第" + std::to_string(i) + "条。"});
    }
    QString error;
    if (!WriteFixtureDatabase(path + ".part", rows, &error) || !QFile::rename(path + ".part", path))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
    return path;
}

// A window started in a folder of its own, on the given database (or the embedded one).
struct Window {
    explicit Window(const QString& database = {}) {
        if (!database.isEmpty())
            QFile::copy(database, folder.filePath("data.mdb"));
        form = std::make_unique<TForm1>(folder.path());
    }
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;
};

void BM_CellClickLongestBody(benchmark::State& state) {
    QTemporaryDir source;
    const QString database = source.filePath("long.mdb");
    WriteFixtureDatabase(database, {{1, "梦见山水", bodyOfBlocks(604)}});
    Window window(database);
    window.form->DataSource1->setCurrentRow(0);
    for (auto _ : state)
        window.form->DBGrid1CellClick();
    const QString page = ArticlePagePath(window.folder.path(), "1");
    state.counters["page_bytes"] = double(QFileInfo(page).size());
    state.counters["body_blocks"] = double(window.form->ADOQuery1.field(2).size() / 16);
}

void search(benchmark::State& state, const QString& database, const QString& typed) {
    Window window(database);
    int found = 0;
    for (auto _ : state) {
        window.form->searchkeyword->setText(typed);
        window.form->Button_SearchClick();
        found = window.form->ADOQuery1.recordCount();
    }
    state.counters["listed"] = found;
}

void BM_SearchShipped(benchmark::State& state) {
    search(state, {}, QStringLiteral("梦见蛇"));
}
void BM_SearchShippedNoMatch(benchmark::State& state) {
    search(state, {}, QStringLiteral("麒麟踏云"));
}
void BM_Search250k(benchmark::State& state) {
    search(state, databaseOf(250000), QStringLiteral("梦见蛇"));
}
void BM_Search250kNoMatch(benchmark::State& state) {
    search(state, databaseOf(250000), QStringLiteral("麒麟踏云"));
}

void refresh(benchmark::State& state, const QString& database) {
    Window window(database);
    for (auto _ : state)
        window.form->Button_RefreshClick();
    state.counters["listed"] = window.form->ADOQuery1.recordCount();
}
void BM_RefreshShipped(benchmark::State& state) {
    refresh(state, {});
}
void BM_Refresh250k(benchmark::State& state) {
    refresh(state, databaseOf(250000));
}

} // namespace

BENCHMARK(BM_CellClickLongestBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchShipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchShippedNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshShipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search250k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search250kNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh250k)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argv[0]);
    PrepareApplication();
    // The no-match searches show their message; answer it at once.
    MessageBox::setAnswerer([](QMessageBox*) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
