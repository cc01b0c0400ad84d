// The floor of this stack: a bare Qt window holding only a QWebEngineView that loads the same start page.
// Prints what StartupProbe prints; it has no list, so that moment prints as -1.

#include "ProbeClock.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ProbeClock clock;
    QWidget window;
    window.resize(919, 677);
    auto* view = new QWebEngineView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    clock.watchFirstPaint(&window, ProbeClock::WindowShown);
    clock.skip(ProbeClock::ListPainted);
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { clock.pageLoaded(ok); });
    view->setHtml(
        QStringLiteral("<head><title>说明</title><body>我们会定期对软件和数据库进行更新，敬请关注。<br/> "
                       "软件官方QQ群:31415926</body>"));
    window.show();
    return QApplication::exec();
}
