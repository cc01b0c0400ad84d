#pragma once

// The probes' clock: milliseconds since the runner's exec, read from CLOCK_MONOTONIC on both sides.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

class ProbeClock : public QObject {
public:
    ProbeClock() : m_execNs(execNs()) {}

    static long long execNs() {
        const char* exec = std::getenv("VELMORA_EXEC_NS");
        return exec ? std::strtoll(exec, nullptr, 10) : 0;
    }

    static double sinceExecMs() { return double(nowNs() - execNs()) / 1e6; }

    static long long nowNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    void watchFirstPaint(QWidget* widget) { widget->installEventFilter(this); }

    void pageLoaded(bool ok) {
        if (m_loadedMs >= 0)
            return;
        m_loadedMs = sinceExec();
        if (!ok)
            std::fprintf(stderr, "the start page did not load\n");
        finishWhenDone();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_shownMs < 0) {
            m_shownMs = sinceExec();
            watched->removeEventFilter(this);
            finishWhenDone();
        }
        return false;
    }

private:
    double sinceExec() const { return double(nowNs() - m_execNs) / 1e6; }

    // Reports once both moments are in; the peak memory is read a little later, when the page has settled.
    void finishWhenDone() {
        if (m_shownMs < 0 || m_loadedMs < 0)
            return;
        QTimer::singleShot(300, [this] {
            std::printf("%.1f %.1f %ld\n", m_shownMs, m_loadedMs, peakKiB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

    static long peakKiB() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        return -1;
    }

    long long m_execNs = 0;
    double m_shownMs = -1;
    double m_loadedMs = -1;
};
