// One start of Lunaveil's window, timed: it does what main.cpp does, in the folder given as its argument, and
// prints the milliseconds from the exec (the runner passes its clock reading in VELMORA_EXEC_NS) to the
// window's first paint, to the list's first paint and to the start page's load, then the process's peak
// resident memory in KiB.

#include "Application.h"
#include "MessageBox.h"
#include "PageView.h"
#include "ProbeClock.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QTimer>

// With VELMORA_PROBE_PHASES set, the moments between the steps and the memory then go to stderr as well.
static void phase(const char* name) {
    static const bool wanted = std::getenv("VELMORA_PROBE_PHASES") != nullptr;
    if (wanted)
        std::fprintf(stderr, "phase %-24s %8.1f ms %8.1f MiB\n", name, ProbeClock::sinceExecMs(),
                     ProbeClock::memoryKiB("VmRSS:") / 1024.0);
}

int main(int argc, char* argv[]) {
    phase("main");
    Application application(argv[0]);
    phase("application");
    PrepareApplication();
    phase("prepared");
    MessageBox::setAnswerer([](QMessageBox* box) {
        std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
        QCoreApplication::exit(2);
    });
    if (argc < 2)
        return 64;

    ProbeClock clock;
    TForm1 Form1(QString::fromLocal8Bit(argv[1]));
    phase("window created");
    clock.watchFirstPaint(&Form1, ProbeClock::WindowShown);
    clock.watchFirstPaint(Form1.DBGrid1->viewport(), ProbeClock::ListPainted);
    QObject::connect(Form1.WebBrowser1, &PageView::started, [] { phase("view started"); });
    QObject::connect(Form1.WebBrowser1, &PageView::loaded, [&](bool ok) {
        phase("page loaded");
        clock.pageLoaded(ok);
    });
    Form1.show();
    phase("shown");
    return Application::exec();
}
