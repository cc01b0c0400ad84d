// Runs StartupProbe (Lunaveil's window) and FloorProbe (a bare QWebEngineView window) in turn, N times each,
// and prints the medians side by side with their ratios: time from exec to the window shown, to the list
// painted (set against the bare window's shown: the moment its user sees anything), to the start page loaded,
// and the peak resident memory of the program process. Run it under xvfb-run.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" lunaveil-startup-bench [runs]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// What a probe prints, in its order.
enum Field { WindowShown, ListPainted, PageLoaded, PeakKiB, FieldCount };
using Sample = std::array<double, FieldCount>;

long long nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool runProbe(const QString& program, const QStringList& arguments, Sample& sample) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_EXEC_NS", QString::number(nowNs()));
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     probe.readAllStandardError().right(400).data());
        return false;
    }
    const QList<QByteArray> fields = probe.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != FieldCount) {
        std::fprintf(stderr, "%s printed %lld fields, not %d\n", qPrintable(program),
                     static_cast<long long>(fields.size()), int(FieldCount));
        return false;
    }
    for (int field = 0; field < FieldCount; ++field)
        sample[field] = fields[field].toDouble();
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir folder;

    // The first start writes data.mdb; the runs below start with it in place, as every later start does.
    Sample first{};
    if (!runProbe(bin + "/lunaveil-startup-probe", {folder.path()}, first))
        return 1;
    std::printf(
        "first start (writes data.mdb): window shown %.1f ms, list painted %.1f ms, start page loaded "
        "%.1f ms, peak %.1f MiB\n",
        first[WindowShown], first[ListPainted], first[PageLoaded], first[PeakKiB] / 1024);

    std::vector<double> app[FieldCount], bare[FieldCount];
    for (int run = 0; run < runs; ++run) {
        Sample a{}, b{};
        if (!runProbe(bin + "/lunaveil-startup-probe", {folder.path()}, a) ||
            !runProbe(bin + "/lunaveil-startup-floor", {}, b))
            return 1;
        for (int field = 0; field < FieldCount; ++field) {
            const double scale = field == PeakKiB ? 1.0 / 1024 : 1.0;
            app[field].push_back(a[field] * scale), bare[field].push_back(b[field] * scale);
        }
    }
    // The list row is set against the bare window's shown: that window has no list.
    struct Row {
        const char* name;
        Field app;
        Field bare;
    };
    const Row rows[] = {
        {"exec to window shown (ms)", WindowShown, WindowShown},
        {"exec to list painted (ms) [bare: shown]", ListPainted, WindowShown},
        {"exec to start page loaded (ms)", PageLoaded, PageLoaded},
        {"peak RSS (MiB)", PeakKiB, PeakKiB},
    };
    std::printf("median of %d paired runs                 Lunaveil  bare view   ratio  difference\n", runs);
    for (const Row& row : rows) {
        const double a = median(app[row.app]), b = median(bare[row.bare]);
        std::printf("%-40s %9.1f  %9.1f  %5.2fx  %+9.1f\n", row.name, a, b, a / b, a - b);
    }
    return 0;
}
