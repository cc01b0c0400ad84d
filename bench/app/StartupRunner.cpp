// Runs StartupProbe (Lunaveil's window) and FloorProbe (a bare QWebEngineView window) in turn, N times each,
// and prints the medians side by side with their ratios: time from exec to the list (or window) shown, to the
// start page loaded, and the peak resident memory of the program process. Run it under xvfb-run.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" lunaveil-startup-bench [runs]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Sample {
    double shownMs = 0;
    double loadedMs = 0;
    double peakKiB = 0;
};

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
    if (fields.size() != 3)
        return false;
    sample = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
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
    Sample first;
    if (!runProbe(bin + "/lunaveil-startup-probe", {folder.path()}, first))
        return 1;
    std::printf(
        "first start (writes data.mdb): list shown %.1f ms, start page loaded %.1f ms, peak %.1f MiB\n",
        first.shownMs, first.loadedMs, first.peakKiB / 1024);

    std::vector<double> app[3], floor[3];
    for (int run = 0; run < runs; ++run) {
        Sample a, f;
        if (!runProbe(bin + "/lunaveil-startup-probe", {folder.path()}, a) ||
            !runProbe(bin + "/lunaveil-startup-floor", {}, f))
            return 1;
        app[0].push_back(a.shownMs), app[1].push_back(a.loadedMs), app[2].push_back(a.peakKiB / 1024);
        floor[0].push_back(f.shownMs), floor[1].push_back(f.loadedMs), floor[2].push_back(f.peakKiB / 1024);
    }
    const char* names[] = {"exec to shown (ms)", "exec to start page loaded (ms)", "peak RSS (MiB)"};
    std::printf("median of %d runs        Lunaveil      floor   ratio  difference\n", runs);
    for (int i = 0; i < 3; ++i) {
        const double a = median(app[i]), f = median(floor[i]);
        std::printf("%-32s %9.1f  %9.1f  %5.2fx  %+9.1f\n", names[i], a, f, a / f, a - f);
    }
    return 0;
}
