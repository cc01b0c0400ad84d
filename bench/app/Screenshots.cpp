// Takes the README's screenshots of the three tabs from a real X display (run it under xvfb-run): the window
// starts in a folder of its own, the first entry whose title holds "梦见" is clicked, and each tab is grabbed
// from the screen as the display shows it. On a scaled screen (QT_SCALE_FACTOR) the files are named with the
// scale, lunaveil-entries-scale150.png for 1.5, and the screen must hold the scaled window.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" lunaveil-screenshots docs/
//   QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2000x1500x24" lunaveil-screenshots docs/

#include "Application.h"
#include "DataSource.h"
#include "PageView.h"
#include "Unit1.h"

#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

bool grab(TForm1& form, const QString& file) {
    QTest::qWait(1500);
    const QRect frame = form.frameGeometry();
    const QPixmap shot = form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    std::printf("%s %dx%d\n", qPrintable(file), shot.width(), shot.height());
    return shot.save(file);
}

} // namespace

int main(int argc, char* argv[]) {
    Application application(argv[0]);
    PrepareApplication();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    QTemporaryDir folder;
    TForm1 form(folder.path());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "lunaveil-screenshots: the window was not shown\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return form.WebBrowser1->isStarted(); }, 20000)) {
        std::fprintf(stderr, "lunaveil-screenshots: the page view did not start\n");
        return 1;
    }

    for (int row = 0; row < form.DataSource1->rowCount(); ++row) {
        if (form.DataSource1->index(row, 1).data().toString().startsWith(QStringLiteral("梦见"))) {
            QSignalSpy loaded(form.WebBrowser1, &PageView::loaded);
            form.DataSource1->setCurrentRow(row);
            form.DBGrid1CellClick();
            if (!loaded.wait(20000))
                std::fprintf(stderr, "lunaveil-screenshots: the entry's page did not load\n");
            break;
        }
    }
    const qreal ratio = form.devicePixelRatioF();
    const QString scale = ratio == 1.0 ? QString() : QStringLiteral("-scale%1").arg(qRound(ratio * 100));
    bool ok = grab(form, out + "/lunaveil-entries" + scale + ".png");
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    ok = grab(form, out + "/lunaveil-about" + scale + ".png") && ok;
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    ok = grab(form, out + "/lunaveil-release-notes" + scale + ".png") && ok;
    return ok ? 0 : 1;
}
