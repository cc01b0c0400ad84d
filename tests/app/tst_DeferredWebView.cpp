// The article view starts after the window has come up: what the window shows before and after, a click that
// comes before the view, and the start-up recovery with the view started late.

#include "ArticlePage.h"
#include "DataSource.h"
#include "FixtureDatabase.h"
#include "WindowFixture.h"

#include <QFileInfo>
#include <QTimer>
#include <QWebEnginePage>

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

class TestDeferredWebView : public QObject {
    Q_OBJECT

private slots:
    void startPageOnceTheListHasPainted_data();
    void startPageOnceTheListHasPainted();
    void clickBeforeTheViewStartsIsShownOnceItHas();
};

void TestDeferredWebView::startPageOnceTheListHasPainted_data() {
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<bool>("recovers");
    QTest::newRow("shipped database") << readAll(shippedDatabase()) << false;
    QTest::newRow("damaged database") << QByteArray("damaged") << true;
}

// The window comes up without the engine; once it is shown the view starts and shows the start page, on the
// recovery path too, which still says its message first and closes two seconds later.
void TestDeferredWebView::startPageOnceTheListHasPainted() {
    QFETCH(QByteArray, database);
    QFETCH(bool, recovers);
    QTemporaryDir folder;
    QVERIFY(writeAll(folder.filePath("data.mdb"), database));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    QCOMPARE(boxes.texts(), recovers ? QStringList{RecoveryText} : QStringList{});
    QCOMPARE(form->Timer_YanShiGuanBi->isActive(), recovers);
    QVERIFY(!form->webViewReady());
    QVERIFY(form->WebBrowser1->isHidden());

    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->webViewReady(), 10000);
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
void TestDeferredWebView::clickBeforeTheViewStartsIsShownOnceItHas() {
    QTemporaryDir folder;
    QString error;
    QVERIFY2(WriteFixtureDatabase(folder.filePath("data.mdb"), Entries, &error), qPrintable(error));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QVERIFY(!form->webViewReady());

    const QModelIndex entry = form->DataSource1->index(rowOf(*form, 41), 1);
    const QRect cell = form->DBGrid1->visualRect(entry);
    QVERIFY(cell.isValid());
    QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(!form->webViewReady());
    const QString page = ArticlePagePath(folder.path(), QStringLiteral("41"));
    QVERIFY(QFileInfo(page).isFile());

    QTRY_VERIFY_WITH_TIMEOUT(form->webViewReady(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(plainText(form->WebBrowser1).contains(QStringLiteral("梦见月亮，主团圆。")),
                             10000);
    QTest::qWait(300);
    QVERIFY(!plainText(form->WebBrowser1).contains(QStringLiteral("我们会定期")));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused == form->WebBrowser1 || form->WebBrowser1->isAncestorOf(focused));
    QVERIFY(boxes.boxes.isEmpty());
}

VELMORA_WINDOW_TEST_MAIN(TestDeferredWebView)
#include "tst_DeferredWebView.moc"
