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

    // A memory figure of this process in KiB, by its field in /proc/self/status ("VmHWM:" the peak resident
    // memory, "VmRSS:" the resident memory now); -1 when it cannot be read.
    static long memoryKiB(const QByteArray& field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').first().toLong();
        return -1;
    }

    static long long nowNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    // The moments a probe reports, in the order it prints them.
    enum Moment { WindowShown, ListPainted, PageLoaded, MomentCount };

    // Notes the first paint of `widget` as `moment`.
    void watchFirstPaint(QWidget* widget, Moment moment) {
        m_watched[moment] = widget;
        widget->installEventFilter(this);
    }
    // A moment that the probe does not have (the bare window has no list) prints as -1.
    void skip(Moment moment) { m_skipped[moment] = true; }

    void pageLoaded(bool ok) {
        if (m_ms[PageLoaded] >= 0)
            return;
        m_ms[PageLoaded] = sinceExec();
        if (!ok)
            std::fprintf(stderr, "the start page did not load\n");
        finishWhenDone();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (int moment = 0; moment < MomentCount; ++moment) {
                if (m_watched[moment] == watched && m_ms[moment] < 0 && !m_skipped[moment]) {
                    m_ms[moment] = sinceExec();
                    watched->removeEventFilter(this);
                    finishWhenDone();
                }
            }
        }
        return false;
    }

private:
    double sinceExec() const { return double(nowNs() - m_execNs) / 1e6; }

    // Reports once every moment is in; the peak memory is read a little later, when the page has settled.
    void finishWhenDone() {
        for (int moment = 0; moment < MomentCount; ++moment)
            if (m_ms[moment] < 0 && !m_skipped[moment])
                return;
        if (m_reported)
            return;
        m_reported = true;
        QTimer::singleShot(300, [this] {
            std::printf("%.1f %.1f %.1f %ld\n", m_ms[WindowShown], m_ms[ListPainted], m_ms[PageLoaded],
                        memoryKiB("VmHWM:"));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

    long long m_execNs = 0;
    QObject* m_watched[MomentCount] = {};
    double m_ms[MomentCount] = {-1, -1, -1};
    bool m_skipped[MomentCount] = {};
    bool m_reported = false;
};
