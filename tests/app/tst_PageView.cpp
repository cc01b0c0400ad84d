// The page view in a process that, like the program, does not link QtWebEngine: the engine is not in the
// process until the view starts, and then the module's surface shows what was asked before and after.

#include "Application.h"
#include "PageView.h"
#include "text/Gbk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool engineInProcess() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class TestPageView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareApplication(); }
    void engineComesWithTheStart();
};

void TestPageView::engineComesWithTheStart() {
    QVERIFY(!engineInProcess());
    PageView view;
    view.resize(400, 300);
    view.setHtml(QStringLiteral("<head><title>说明</title></head><body>我们会定期</body>"));
    QVERIFY(!view.isStarted());
    QVERIFY(!engineInProcess());

    view.start();
    QVERIFY(view.isStarted());
    QVERIFY(view.isVisible());
    QVERIFY(engineInProcess());
    QVERIFY(view.hasSurface());
    QVERIFY(view.focusProxy());
    QCOMPARE(view.focusProxy()->accessibleName(), view.accessibleName());
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QStringLiteral("说明"), 20000);

    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("7.htm"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(gbk::fromUtf8("<title>梦见蛇</title><p>梦见蛇，主财。</p>")));
    file.close();
    view.showPage(page);
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QStringLiteral("梦见蛇"), 20000);
    QCOMPARE(view.url().path(), page);
}

int main(int argc, char* argv[]) {
    Application application(argv[0]);
    TestPageView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PageView.moc"
