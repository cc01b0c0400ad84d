// The article page through the window: which clicks write and show a page, and which do not.

#include "ArticlePage.h"
#include "DataSource.h"
#include "FixtureDatabase.h"
#include "WindowFixture.h"

#include <text/Gbk.h>

#include <sys/resource.h>

#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QWheelEvent>
#include <csignal>

namespace {

// Row 31's body carries the paragraph attribute text that the markup removes. Row 32's title
// carries quotes, a tag and CR LF, and its body repeats the keyword. Row 33's fourth field is what
// bodyThatCannotBeDeciphered shows turning into an empty body cell.
const std::vector<FixtureEntry> Entries = {
    {31, "梦见蛇", "<p align=\"left\" style=\"line-height: 150%\">梦见蛇，主财。</p>"},
    {32, "梦见\"水\"<b>\r\n", "梦见水，梦见雨，梦见河。"},
    {33, "无法解读", "", "NOT HEX"},
};

QString pagePath(const QString& folder, int id) {
    return ArticlePagePath(folder, QString::number(id));
}

// The page the writer makes for a row, in a folder of its own.
QByteArray expectedPage(int id) {
    // The page is written by the same writer from the entry's own title and content. Comparing the
    // window's page with it checks that the window passes the row through unchanged.
    QTemporaryDir folder;
    for (const FixtureEntry& entry : Entries) {
        if (entry.id == id)
            WriteArticlePage(folder.path(), QString::number(id), QString::fromStdString(*entry.title),
                             FixtureContent(entry));
    }
    return readAll(pagePath(folder.path(), id));
}

} // namespace

// init and cleanup run around every test, so each one gets a new folder, a new database and a new
// window.
class TestCellClick : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickWritesAndShowsThePage();
    void everyCellOfARowGivesTheSamePage();
    void clicksThatShowNoPage();
    void theReleaseDecidesThePage_data();
    void theReleaseDecidesThePage();
    void secondClickRewritesThePage();
    void bodyThatCannotBeDeciphered();
    void unwritablePageFolder();
    void failedRewriteKeepsThePageShown_data();
    void failedRewriteKeepsThePageShown();
    void hostileEntriesStayInert();

private:
    void clickCell(int row, int column);
    int rowOf(int id) const;

    // Held by pointer so that init can make a new folder for each test. cleanup resets the window
    // before the folder.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TForm1> m_form;
};

// The database is written before the window starts, because the window reads it at start-up. The
// start-page text confirms that the view has loaded before any click is made.
void TestCellClick::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(WriteFixtureDatabase(m_folder->filePath("data.mdb"), Entries, &error), qPrintable(error));
    m_boxes = std::make_unique<BoxRecorder>();
    m_form = startWindow(m_folder->path());
    m_form->show();
    // The focus checks later on need an active window, so the test waits until it is active.
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QVERIFY(m_boxes->boxes.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("我们会定期")), 10000);
    QVERIFY(m_form->WebBrowser1->url().isValid());
}

void TestCellClick::cleanup() {
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->texts().join('|')));
    m_form.reset();
    m_boxes.reset();
    m_folder.reset();
}

// A linear scan of column 0. It returns -1 when the id is absent, which makes clickCell's
// rectangle invalid and fails there.
int TestCellClick::rowOf(int id) const {
    for (int row = 0; row < m_form->DataSource1->rowCount(); ++row)
        if (m_form->DataSource1->index(row, 0).data(Qt::EditRole).toInt() == id)
            return row;
    return -1;
}

// scrollTo comes first so that visualRect gives a rectangle inside the viewport. A hidden column
// or a bad row gives an invalid rectangle and fails the test.
void TestCellClick::clickCell(int row, int column) {
    const QModelIndex index = m_form->DataSource1->index(row, column);
    m_form->DBGrid1->scrollTo(index);
    const QRect cell = m_form->DBGrid1->visualRect(index);
    QVERIFY(cell.isValid());
    QTest::mouseClick(m_form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// The file is checked right after the click without waiting, so writing it is synchronous. Only
// the displayed text needs QTRY, because the view loads asynchronously.
void TestCellClick::clickWritesAndShowsThePage() {
    clickCell(rowOf(31), 1);

    const QString page = pagePath(m_folder->path(), 31);
    QVERIFY(QFileInfo(page).isFile());
    QCOMPARE(readAll(page), expectedPage(31));
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("梦见蛇，主财。")),
                             10000);
    const QString text = plainText(m_form->WebBrowser1);
    QVERIFY2(text.contains(QStringLiteral("关于梦见“梦见蛇”更多的相关信息")), qPrintable(text));
    QVERIFY(m_form->WebBrowser1->pageHasFocus());
    // No override cursor remains once the page is shown.
    QVERIFY(!QApplication::overrideCursor());
}

void TestCellClick::everyCellOfARowGivesTheSamePage() {
    const int row = rowOf(32);
    const QString page = pagePath(m_folder->path(), 32);
    // Columns 0 and 2 are normally hidden; unhiding them lets all three cells of the row be
    // clicked.
    m_form->DBGrid1->setColumnHidden(0, false);
    m_form->DBGrid1->setColumnHidden(2, false);
    QByteArray first;
    for (int column = 0; column < 3; ++column) {
        // Removing the page before each click ensures that each click's own write is what gets
        // checked.
        QFile::remove(page);
        clickCell(row, column);
        QVERIFY2(QFileInfo(page).isFile(), qPrintable(QString::number(column)));
        if (column == 0)
            first = readAll(page);
        QCOMPARE(readAll(page), first);
    }
    QCOMPARE(first, expectedPage(32));
    // After three clicks on one row there is still only one file, so no other files are created.
    QCOMPARE(QDir(m_folder->filePath("Temp")).entryList(QDir::Files), QStringList{"32.htm"});
}

// None of these actions may write a page: a header click, a row-indicator click, Down, Up, Return,
// or one wheel notch (-120 is one step down). The Temp folder must not even exist afterwards.
void TestCellClick::clicksThatShowNoPage() {
    const QUrl startPage = m_form->WebBrowser1->url();
    QHeaderView* titles = m_form->DBGrid1->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(titles->sectionViewportPosition(1) + 10, titles->height() / 2));
    QHeaderView* indicator = m_form->DBGrid1->verticalHeader();
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(indicator->width() / 2, indicator->sectionViewportPosition(1) + 3));
    m_form->DBGrid1->setFocus();
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Down);
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Up);
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Return);
    QWheelEvent wheel(QPointF(20, 20), m_form->DBGrid1->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_form->DBGrid1->viewport(), &wheel);
    QVERIFY(!QFileInfo::exists(m_folder->filePath("Temp")));
    QCOMPARE(m_form->WebBrowser1->url(), startPage);
}

void TestCellClick::theReleaseDecidesThePage_data() {
    // The press lands on entry `pressed`; the button goes up over entry `released`, or below the last row
    // when that is 0. `shown` is the entry whose page is written and shown, 0 for none.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("shown");
    QTest::newRow("press and release on one row") << Qt::LeftButton << 31 << 31 << 31;
    QTest::newRow("released on another row") << Qt::LeftButton << 31 << 32 << 32;
    QTest::newRow("released on a row above") << Qt::LeftButton << 33 << 31 << 31;
    QTest::newRow("released below the rows") << Qt::LeftButton << 31 << 0 << 0;
    // The same press and release as in the first row, but with the right button, so no page is
    // written.
    QTest::newRow("right button") << Qt::RightButton << 31 << 31 << 0;
}

void TestCellClick::theReleaseDecidesThePage() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, pressed);
    QFETCH(int, released);
    QFETCH(int, shown);
    QWidget* cells = m_form->DBGrid1->viewport();
    const auto cellOf = [this](int id) {
        return m_form->DBGrid1->visualRect(m_form->DataSource1->index(rowOf(id), 1));
    };
    const QRect rows = cellOf(Entries.back().id).united(cellOf(Entries.front().id));
    const QPoint releaseAt =
        released ? cellOf(released).center() : QPoint(rows.center().x(), rows.bottom() + 40);
    QVERIFY(cells->rect().contains(releaseAt));
    const QUrl startPage = m_form->WebBrowser1->url();

    // Press, move and release are sent separately so that the grid sees a drag from one cell to
    // another.
    QTest::mousePress(cells, button, Qt::NoModifier, cellOf(pressed).center());
    QTest::mouseMove(cells, releaseAt);
    QTest::mouseRelease(cells, button, Qt::NoModifier, releaseAt);

    const QStringList written = QDir(m_folder->filePath("Temp")).entryList(QDir::Files);
    if (!shown) {
        QVERIFY2(written.isEmpty(), qPrintable(written.join(' ')));
        // The 200 ms wait gives a late load the chance to change the URL before the check.
        QTest::qWait(200);
        QCOMPARE(m_form->WebBrowser1->url(), startPage);
        return;
    }
    QCOMPARE(written, QStringList{QString::number(shown) + ".htm"});
    // The current row follows the release, not the press.
    QCOMPARE(m_form->DataSource1->currentRow(), rowOf(shown));
    QCOMPARE(readAll(pagePath(m_folder->path(), shown)), expectedPage(shown));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->url().path(), pagePath(m_folder->path(), shown), 10000);
}

void TestCellClick::secondClickRewritesThePage() {
    const QString page = pagePath(m_folder->path(), 31);
    clickCell(rowOf(31), 1);
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("梦见蛇，主财。")),
                             10000);
    // The file on disk is spoiled and the view is moved away, so the second click only passes if
    // it writes the page again and loads it again.
    QVERIFY(writeAll(page, "stale"));
    m_form->WebBrowser1->setHtml("<p>elsewhere</p>");
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains("elsewhere"), 10000);
    clickCell(rowOf(31), 1);
    QCOMPARE(readAll(page), expectedPage(31));
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("梦见蛇，主财。")),
                             10000);
}

void TestCellClick::bodyThatCannotBeDeciphered() {
    clickCell(rowOf(33), 1);
    const QByteArray page = readAll(pagePath(m_folder->path(), 33));
    QCOMPARE(page.split('\n').at(8), QByteArray("<td><br/><br/>&nbsp;</td>\r"));
    QCOMPARE(page, expectedPage(33));
}

// A file named Temp stands where the page folder would go, so no page can be written.
void TestCellClick::unwritablePageFolder() {
    // writeAll creates a plain file where the page folder would go.
    QVERIFY(writeAll(m_folder->filePath("Temp"), "not a folder"));
    const QUrl startPage = m_form->WebBrowser1->url();
    // Focus is moved away first, so the final check shows that a failed write still gives focus to
    // the page view.
    m_form->searchkeyword->setFocus();
    clickCell(rowOf(31), 1);
    QVERIFY(!QFileInfo::exists(pagePath(m_folder->path(), 31)));
    QCOMPARE(readAll(m_folder->filePath("Temp")), QByteArray("not a folder"));
    QTest::qWait(200);
    QCOMPARE(m_form->WebBrowser1->url(), startPage);
    QVERIFY(m_form->WebBrowser1->pageHasFocus());
}

void TestCellClick::failedRewriteKeepsThePageShown_data() {
    // After entry 31's page is shown, the page of `next` cannot be written: for another entry a folder stands
    // at its path; for 31 itself, the process may not write files of more than a few bytes, and its page on
    // disk was changed meanwhile, so that what is shown afterwards tells the old file from a new one.
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("another entry's page") << 32 << QStringLiteral("梦见蛇，主财。");
    QTest::newRow("the same entry's page again") << 31 << QStringLiteral("此前写下的页");
}

void TestCellClick::failedRewriteKeepsThePageShown() {
    QFETCH(int, next);
    QFETCH(QString, shownAfter);
    clickCell(rowOf(31), 1);
    const QString shown = pagePath(m_folder->path(), 31);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->url().path(), shown, 10000);

    const QString blocked = pagePath(m_folder->path(), next);
    m_form->searchkeyword->setFocus();
    if (next == 31) {
        const QByteArray earlier = QByteArray::fromStdString(gbk::fromUtf8("<p>此前写下的页</p>"));
        QVERIFY(writeAll(shown, earlier));
        // getrlimit fills `unlimited` with the current limits, which are restored after the click.
        rlimit unlimited{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops to 16 bytes while the hard limit stays, so restoring it
        // afterwards is allowed. With SIGXFSZ ignored, a write past the limit fails instead of
        // killing the process.
        rlimit tiny = unlimited;
        tiny.rlim_cur = 16;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        clickCell(rowOf(next), 1);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        // The file still holds the earlier bytes exactly, so the failed write left the page
        // already on disk untouched.
        QCOMPARE(readAll(shown), earlier);
    } else {
        // Nothing can create a file at a path where a directory stands.
        QVERIFY(QDir().mkdir(blocked));
        clickCell(rowOf(next), 1);
        QVERIFY(QFileInfo(blocked).isDir());
    }
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(shownAfter), 10000);
    QCOMPARE(m_form->WebBrowser1->url().path(), shown);
    // For next = 32, Temp holds 31.htm and a directory named 32.htm. QDir::Files counts only the
    // file, which gives 1.
    QCOMPARE(QDir(m_folder->filePath("Temp")).entryList(QDir::Files).size(), 1);
    QVERIFY(m_form->WebBrowser1->pageHasFocus());
}

// A database file replaced by someone hostile: script in the title and body, a remote image, a 1 MB body. The
// window writes and shows their pages as any other and answers while they load; that nothing in them runs or
// is fetched is the page view module's part (tests/app/view).
void TestCellClick::hostileEntriesStayInert() {
    const std::string remote = "http://127.0.0.1:9/";
    // Entry 2's body puts 1<<20 (1,048,576) 'x' bytes between the keyword and the end marker.
    const std::vector<FixtureEntry> hostile = {
        {1, "<script>document.title='ran'</script>标题",
         "<script>document.title='ran';location='" + remote + "s'</script>梦见<img src='" + remote +
             "i.png'>"},
        {2, "长文", "梦见" + std::string(1 << 20, 'x') + "完"},
    };
    QTemporaryDir folder;
    QString error;
    QVERIFY2(WriteFixtureDatabase(folder.filePath("data.mdb"), hostile, &error), qPrintable(error));
    // Replaces the window that init built with one over the hostile database. The init folder is
    // dropped right after.
    m_form = startWindow(folder.path());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("我们会定期")), 10000);
    m_folder.reset();

    clickCell(rowOf(1), 1);
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("梦见")), 10000);
    QCOMPARE(m_form->WebBrowser1->url().path(), pagePath(folder.path(), 1));

    clickCell(rowOf(2), 1);
    // The page is larger than the body's 1 MiB of padding alone, since markup surrounds it.
    QVERIFY(QFileInfo(pagePath(folder.path(), 2)).size() > (1 << 20));
    // The window answers at once while the page loads.
    bool answered = false;
    // A zero-delay timer fires only when the event loop turns, so it runs only if the window's
    // thread is not stuck while the page loads.
    QTimer::singleShot(0, m_form.get(), [&] { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    // Seeing the end marker shows that the whole body was loaded, not just the start of it.
    QTRY_VERIFY_WITH_TIMEOUT(plainText(m_form->WebBrowser1).contains(QStringLiteral("xxxx完")), 30000);
}

VELMORA_WINDOW_TEST_MAIN(TestCellClick)
#include "tst_CellClick.moc"
