// The article view starts after the window has come up: what the window shows before and after, a click that
// comes before the view, and the start-up recovery with the view started late.

#include "ArticlePage.h"
#include "DataSource.h"
#include "FixtureDatabase.h"
#include "WindowFixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QTimer>

namespace {

const std::vector<FixtureEntry> Entries = {
    {41, "梦见月亮", "<p>梦见月亮，主团圆。</p>"},
    {42, "梦见星星", "<p>梦见星星，主远行。</p>"},
};

int rowOf(TForm1& form, int id) {
    for (int row = 0; row < form.DataSource1->rowCount(); ++row)
        if (form.DataSource1->index(row, 0).data(Qt::EditRole).toInt() == id)
            return row;
    return -1;
}

} // namespace

class TestPageViewStarter : public QObject {
    Q_OBJECT

private slots:
    void startPageOnceTheListHasPainted_data();
    void startPageOnceTheListHasPainted();
    void clickBeforeTheViewStartsIsShownOnceItHas();
    void moduleThatDoesNotLoadLeavesTheListWorking_data();
    void moduleThatDoesNotLoadLeavesTheListWorking();
};

void TestPageViewStarter::startPageOnceTheListHasPainted_data() {
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<bool>("recovers");
    QTest::newRow("shipped database") << readAll(shippedDatabase()) << false;
    QTest::newRow("damaged database") << QByteArray("damaged") << true;
}

// The window comes up without the engine; once it is shown the view starts and shows the start page, on the
// recovery path too, which still says its message first and closes two seconds later.
void TestPageViewStarter::startPageOnceTheListHasPainted() {
    QFETCH(QByteArray, database);
    QFETCH(bool, recovers);
    QTemporaryDir folder;
    QVERIFY(writeAll(folder.filePath("data.mdb"), database));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    QCOMPARE(boxes.texts(), recovers ? QStringList{RecoveryText} : QStringList{});
    QCOMPARE(form->Timer_YanShiGuanBi->isActive(), recovers);
    QVERIFY(!form->pageViewStarted());
    QVERIFY(form->WebBrowser1->isHidden());

    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->pageViewStarted(), 10000);
    QVERIFY(!form->WebBrowser1->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(plainText(form->WebBrowser1).contains(QStringLiteral("我们会定期")), 10000);
    if (recovers) {
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 10000);
        QVERIFY(!QFileInfo::exists(folder.filePath("data.mdb")));
    }
    QCOMPARE(boxes.boxes.size(), recovers ? 1 : 0);
}

// A click on a title that is handled before the view has started writes its page at once and shows it once
// the view is ready; the start page, asked for earlier, does not come after it.
void TestPageViewStarter::clickBeforeTheViewStartsIsShownOnceItHas() {
    QTemporaryDir folder;
    QString error;
    QVERIFY2(WriteFixtureDatabase(folder.filePath("data.mdb"), Entries, &error), qPrintable(error));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QVERIFY(!form->pageViewStarted());

    const QModelIndex entry = form->DataSource1->index(rowOf(*form, 41), 1);
    const QRect cell = form->DBGrid1->visualRect(entry);
    QVERIFY(cell.isValid());
    QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(!form->pageViewStarted());
    const QString page = ArticlePagePath(folder.path(), QStringLiteral("41"));
    QVERIFY(QFileInfo(page).isFile());

    QTRY_VERIFY_WITH_TIMEOUT(form->pageViewStarted(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(plainText(form->WebBrowser1).contains(QStringLiteral("梦见月亮，主团圆。")),
                             10000);
    QTest::qWait(300);
    QVERIFY(!plainText(form->WebBrowser1).contains(QStringLiteral("我们会定期")));
    QVERIFY(form->WebBrowser1->pageHasFocus());
    QVERIFY(boxes.boxes.isEmpty());
}

void TestPageViewStarter::moduleThatDoesNotLoadLeavesTheListWorking_data() {
    QTest::addColumn<QString>("module");
    QTest::newRow("missing") << QStringLiteral("no-such-module.so");
    QTest::newRow("not a library") << QStringLiteral("data.mdb");
    QTest::newRow("another kind of Qt plugin")
        << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/libqgif.so");
}

// A broken install (the page view module missing, damaged or replaced): the window comes up with its list, a
// line in the view's place says the pages cannot be shown, and a click on a title still writes its page.
void TestPageViewStarter::moduleThatDoesNotLoadLeavesTheListWorking() {
    QFETCH(QString, module);
    QTemporaryDir folder;
    QString error;
    QVERIFY2(WriteFixtureDatabase(folder.filePath("data.mdb"), Entries, &error), qPrintable(error));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->WebBrowser1->setModuleFile(QDir::isAbsolutePath(module) ? module : folder.filePath(module));
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->pageViewStarted(), 10000);
    QVERIFY(!form->WebBrowser1->hasSurface());
    const QLabel* problem = form->WebBrowser1->findChild<QLabel*>();
    QVERIFY(problem && problem->isVisible());
    QVERIFY2(problem->text().startsWith(QStringLiteral("无法显示解梦内容")), qPrintable(problem->text()));

    const QRect cell = form->DBGrid1->visualRect(form->DataSource1->index(rowOf(*form, 42), 1));
    QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(QFileInfo(ArticlePagePath(folder.path(), QStringLiteral("42"))).isFile());
    QCOMPARE(form->StatusBar1->panelText(0), QStringLiteral("共2条信息"));
    QVERIFY(boxes.boxes.isEmpty());
}

VELMORA_WINDOW_TEST_MAIN(TestPageViewStarter)
#include "tst_PageViewStarter.moc"
