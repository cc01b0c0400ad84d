// The main window's start-up, recovery, close, layout, list and wheel handling, driven through the real
// window.

#include "DataSource.h"
#include "FixtureDatabase.h"
#include "WindowFixture.h"
#include "res.h"

#include <jet4/ArticleDatabase.h>
#include <jet4/Catalog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// Exercises the main window end to end: most tests build it with startWindow on a fresh temporary
// folder that holds, or is to hold, data.mdb, then act through its buttons, keys and wheel events,
// while a few run the built program itself as a child process. A BoxRecorder held in scope gives
// the message boxes shown while it lives, each with a title and a text, and most tests expect
// none. The recovery path shows as one box with RecoveryText, Timer_YanShiGuanBi running and,
// where the file could be removed, no data.mdb left. Database files are compared byte for byte
// with shippedDatabase(), and rows are told apart by the edit value of their first column.
QString titleRowId(TForm1& form, int row) {
    return form.DataSource1->index(row, 0).data(Qt::EditRole).toString();
}

// Sends one wheel event to the grid's cells.
void turnWheel(TForm1& form, QPoint angleDelta, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    // The grid is a scroll area, and Qt delivers wheel events to its viewport rather than to the
    // grid widget itself, so the event goes there.
    QWidget* cells = form.DBGrid1->viewport();
    const QPointF at(20, 20);
    // The pixel delta is left empty so that only angleDelta carries the turn, in Qt's eighths of a
    // degree (120 per notch); the final false marks the turn as not inverted.
    QWheelEvent event(at, cells->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, phase,
                      false);
    // sendEvent delivers at once, so the caller can check the current row on the next line.
    QApplication::sendEvent(cells, &event);
}

// A port on the loopback address that nothing listens on right now.
quint16 freeLoopbackPort() {
    // Listening on port 0 lets the system pick a free port; the server closes as it is destroyed,
    // leaving the port free again. A failed listen gives 0, and the caller then skips the port
    // check.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

bool somethingListensOn(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused or unanswered connection within one second counts as nothing listening.
    return socket.waitForConnected(1000);
}

// A database whose Article names its first column 序号 instead of 编号: "Select * from Article" reads it,
// the refresh's statement, which names 编号, fails.
bool writeArticleWithoutIdColumn(const QString& path) {
    // Only the first column's name differs from the normal Article schema, so the table still
    // reads but a statement naming the old column fails.
    jet4::TableSchema article = jet4::articleSchema();
    article.columns[0].name = "序号";
    int next = 0;
    // Called once per row until it returns false, the source yields three rows with ids 1, 2 and
    // 3, so the window's first count reads 3.
    jet4::RowSource rows = [&next](jet4::Row& row) {
        if (next == 3)
            return false;
        row = {std::int64_t(++next), std::string("梦见") + std::to_string(next), std::string("00")};
        return true;
    };
    std::vector<jet4::TableInput> user;
    user.push_back({article, rows});
    // The user table alone is not a complete Jet 4 file: the system tables are added, with a fixed
    // creation date so every run writes the same bytes.
    std::vector<jet4::TableInput> tables = jet4::withSystemTables(std::move(user), jet4::DefaultCreationDate);
    // The whole file is built in memory and only then written to the path in one go.
    jet4::MemoryPageSink sink;
    jet4::writeDatabase({}, tables, sink);
    return writeAll(
        path, QByteArray(reinterpret_cast<const char*>(sink.bytes.data()), qsizetype(sink.bytes.size())));
}

} // namespace

// QtTest runs each private slot as a test, in the order declared.
class TestUnit1 : public QObject {
    Q_OBJECT

private slots:
    void programStartsAndWritesItsDatabase();
    void argumentsChangeNothing_data();
    void argumentsChangeNothing();
    void everyFixedText();
    void failureInTheFirstRefreshKeepsTheFirstCount();
    void failedReopenEmptiesTheGridAndKeepsThePanels_data();
    void failedReopenEmptiesTheGridAndKeepsThePanels();
    void firstStartWritesTheEmbeddedDatabase();
    void existingDatabaseIsLeftUntouched();
    void badDatabaseRunsTheRecovery_data();
    void badDatabaseRunsTheRecovery();
    void recoveryClosesTheWindowTwoSecondsLater();
    void closingDuringTheTwoSecondsClosesOnce();
    void folderNamedDataMdbFailsEveryStart();
    void unwritableFolderFailsEveryStart();
    void unwritableFolderChild();
    void closeRemovesThePageCache();
    void closeWithoutPageCache();
    void listIsNewestFirstWithBothPanels();
    void emptyTableGivesZeroInBothPanels();
    void refreshShowsAnEditedVersionText();
    void wheelMovesOneRowAndStopsAtTheEnds();
    void wheelEventsThatAreNotTurns();
    void wheelOnAClosedQueryShowsTheDefaultError();
    void windowLayout();
    void tabOrderOnTheFirstTab();
    void enterPressesTheSearchButtonOnlyAfterAChange();
};

// The program itself, copied into a folder of its own: it starts, writes data.mdb beside itself and keeps
// running.
void TestUnit1::programStartsAndWritesItsDatabase() {
    // The program runs from a copy in its own folder, so the data.mdb it writes beside itself
    // lands in a folder the test owns and removes.
    QTemporaryDir folder;
    const QString program = folder.filePath("lunaveil");
    QVERIFY(QFile::copy(qEnvironmentVariable("VELMORA_BIN_DIR") + "/lunaveil", program));
    QProcess lunaveil;
    // The child's error output goes to the test's log, so a failure inside the program can be seen
    // there.
    lunaveil.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lunaveil.start(program, {});
    QVERIFY(lunaveil.waitForStarted());
    const qint64 size = QFileInfo(shippedDatabase()).size();
    // The file grows while it is written; reaching the shipped size is the sign that writing
    // finished, and up to 30 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder.filePath("data.mdb")).size() == size, 30000);
    // The extra 1.5 seconds catch a program that writes its database and then quits or crashes.
    QTest::qWait(1500);
    QCOMPARE(lunaveil.state(), QProcess::Running);
    lunaveil.terminate();
    // The file is compared only after the program has ended, so it can no longer be changing.
    QVERIFY(lunaveil.waitForFinished(10000));
    QVERIFY(readAll(folder.filePath("data.mdb")) == readAll(shippedDatabase()));
}

void TestUnit1::argumentsChangeNothing_data() {
    // Each row's arguments would change the program if Qt or QtWebEngine read them: an unknown platform
    // plugin ends it at once, and a remote debugging port would let any local process drive the page view.
    const QString debugPort = QString::number(freeLoopbackPort());
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<quint16>("debugPort");
    // A debugPort of 0 means the row has no port to check.
    QTest::newRow("Qt's platform option") << QStringList{"-platform", "no-such-platform"} << quint16(0);
    QTest::newRow("a style sheet and right to left")
        << QStringList{"-stylesheet", "/nonexistent.qss", "-reverse"} << quint16(0);
    QTest::newRow("QtWebEngine's remote debugging")
        << QStringList{"--webEngineArgs", "--remote-debugging-port=" + debugPort} << debugPort.toUShort();
}

void TestUnit1::argumentsChangeNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(quint16, debugPort);
    QTemporaryDir folder;
    const QString program = folder.filePath("lunaveil");
    QVERIFY(QFile::copy(qEnvironmentVariable("VELMORA_BIN_DIR") + "/lunaveil", program));
    QProcess lunaveil;
    lunaveil.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The extra arguments go straight to the program; a program that acted on them would stop, or
    // open the port.
    lunaveil.start(program, arguments);
    QVERIFY(lunaveil.waitForStarted());
    const qint64 size = QFileInfo(shippedDatabase()).size();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder.filePath("data.mdb")).size() == size, 30000);
    // Long enough for the page view's engine to have started and opened whatever it was told to.
    QTest::qWait(3000);
    QCOMPARE(lunaveil.state(), QProcess::Running);
    if (debugPort)
        QVERIFY(!somethingListensOn(debugPort));
    lunaveil.terminate();
    QVERIFY(lunaveil.waitForFinished(10000));
}

// Every text the window shows of its own, as built from its design and the first steps of FormCreate.
void TestUnit1::everyFixedText() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The title is only checked once the page view has started, as a title read earlier would not
    // yet be the start page's.
    QTRY_VERIFY_WITH_TIMEOUT(form->pageViewStarted(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser1->title(), QStringLiteral("说明"), 10000);
    // The start page is read as the window handed it to the view, before the view had any chance
    // to change it.
    const QString startPage = shownHtml(*form);

    struct Text {
        const char* what;
        QString shown;
        QString expected;
    };
    // Each entry pairs a name with what is shown, so a failure says which control differs and what
    // it showed.
    const Text texts[] = {
        {"caption", form->windowTitle(), "Lunaveil 1.0.20101007 [免费版]"},
        {"Button_Refresh", form->Button_Refresh->text(), "刷新"},
        {"Button_Search", form->Button_Search->text(), "搜索"},
        {"Button_Get_DBClassName", form->Button_Get_DBClassName->text(), "获取分类"},
        {"Button_Close", form->Button_Close->text(), "退出"},
        {"Button_Updata", form->Button_Updata->text(), "软件升级"},
        {"Button_Web", form->Button_Web->text(), "在线版本"},
        {"searchkeyword", form->searchkeyword->text(), "请输入搜索关键词"},
        {"Label8", form->Label8->text(), "Sanvell网"},
        {"Label6", form->Label6->text(), "Quorrin网"},
        {"Label9", form->Label9->text(), "Brisel网"},
        {"Label1", form->Label1->text(), "软件名称：Lunaveil"},
        {"Label2", form->Label2->text(), "软件版本："},
        {"Edit_SoftVer", form->Edit_SoftVer->text(), "1.0.20101007"},
        {"Label3", form->Label3->text(), "技术支持：Tolvane网 www.tolvane.example"},
        {"Label4", form->Label4->text(), "联系方式：support@tolvane.example"},
        {"Label5", form->Label5->text(), "官方网站：Brisel网 www.brisel.example"},
        {"TabSheet1", form->PageControl1->tabText(0), "信息管理"},
        {"TabSheet2", form->PageControl1->tabText(1), "关于我们"},
        {"TabSheet3", form->PageControl1->tabText(2), "软件更新"},
        {"Memo2", form->Memo2->toPlainText(),
         "更新说明:\n"
         "1.优化了搜索编辑框，双击即可输入查询的内容\n"
         "2.加快了刷新数据库的速度\n"
         "3.加入了常用分类\n"
         "4.完美支持Win7系统\n"
         "\n"
         "在适当的情况下我们会为本系统开发数据升级程序."},
        {"Memo1", form->Memo1->toPlainText(), ""},
        {"status panel 2", form->StatusBar1->panelText(2), "TolvaneQQ群:31415926"},
        // The start page as the window hands it to the view.
        {"start page", startPage,
         "<head><title>说明</title><body>我们会定期对软件和数据库进行更新，敬请关注。<br/> "
         "软件官方QQ群:31415926</body>"},
    };
    for (const Text& text : texts)
        QVERIFY2(text.shown == text.expected,
                 qPrintable(QStringLiteral("%1: \"%2\"").arg(text.what, text.shown)));
    // Building the window normally shows no message box at all.
    QVERIFY(boxes.boxes.isEmpty());
}

// The first six steps succeed and the refresh fails: the window keeps what they made and the recovery runs.
void TestUnit1::failureInTheFirstRefreshKeepsTheFirstCount() {
    QTemporaryDir folder;
    const QString path = folder.filePath("data.mdb");
    // The fixture holds three rows under a renamed id column, so the plain read at start succeeds
    // and the refresh after it fails.
    QVERIFY(writeArticleWithoutIdColumn(path));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    QCOMPARE(boxes.texts(), QStringList{RecoveryText});
    // The first panel keeps the count of 3 from the plain read; the second panel stays empty, as
    // it is never written once the refresh fails.
    QCOMPARE(form->StatusBar1->panelText(0), QStringLiteral("共3条信息"));
    QCOMPARE(form->StatusBar1->panelText(1), QString());
    // A failed start leaves the wheel hook uninstalled, so the wheel cannot act on a list that
    // failed to load.
    QVERIFY(!form->gridWheelHookInstalled());
    QVERIFY(form->Timer_YanShiGuanBi->isActive());
    // The recovery deleted the file, so the next start writes a fresh copy.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(form->windowTitle(), QStringLiteral("Lunaveil 1.0.20101007 [免费版]"));
}

void TestUnit1::failedReopenEmptiesTheGridAndKeepsThePanels_data() {
    // How the reopen fails: by a keyword longer than SQLite takes as a LIKE pattern, or by a connection that
    // was closed and must open a file that was damaged meanwhile.
    QTest::addColumn<bool>("search");
    // damageTheFile picks the second way of failing named above; search picks which button runs
    // the reopen.
    QTest::addColumn<bool>("damageTheFile");
    QTest::newRow("search with a keyword too long for LIKE") << true << false;
    QTest::newRow("search on a damaged file") << true << true;
    QTest::newRow("refresh on a damaged file") << false << true;
}

void TestUnit1::failedReopenEmptiesTheGridAndKeepsThePanels() {
    QFETCH(bool, search);
    QFETCH(bool, damageTheFile);
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    const QString panel0 = form->StatusBar1->panelText(0);
    const QString panel1 = form->StatusBar1->panelText(1);
    // The file's bytes are kept so it can be made whole again later in the test.
    const QByteArray shipped = readAll(folder.filePath("data.mdb"));
    if (damageTheFile) {
        // Closing the connection first makes the reopen read the file again from disk, where it
        // now holds only a few bytes.
        form->ADOConnection1.close();
        QVERIFY(writeAll(folder.filePath("data.mdb"), "damaged"));
    }
    // Columns the layout would hide are shown, so that a layout step that ran would be seen.
    form->DBGrid1->setColumnHidden(0, false);
    if (search) {
        // The short keyword used on a damaged file is one any search could take, so only the
        // damage can fail that reopen; the very long keyword is used only on a whole file.
        form->searchkeyword->setText(damageTheFile ? QStringLiteral("蛇") : QString(20000, QChar(0x86C7)));
        form->Button_Search->click();
    } else {
        form->Button_Refresh->click();
    }
    // A failed reopen shows its own error once, never the recovery text, and starts no closing
    // timer.
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes.first().text != RecoveryText);
    QVERIFY(!boxes.boxes.first().text.isEmpty());
    // The grid is left empty while both panels keep their text from the start.
    QCOMPARE(form->DataSource1->rowCount(), 0);
    QCOMPARE(form->StatusBar1->panelText(0), panel0);
    QCOMPARE(form->StatusBar1->panelText(1), panel1);
    // The layout step did not run after the failure, so column 0 stays as the test set it.
    QVERIFY(!form->DBGrid1->isColumnHidden(0));
    QVERIFY(!form->Timer_YanShiGuanBi->isActive());

    // The program goes on: once the file is whole again, a refresh lists everything.
    QVERIFY(writeAll(folder.filePath("data.mdb"), shipped));
    // The refresh after the repair shows no new box, fills the list again and hides column 0 once
    // more.
    form->Button_Refresh->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(form->DataSource1->rowCount() > 0);
    QCOMPARE(form->StatusBar1->panelText(0), panel0);
    QVERIFY(form->DBGrid1->isColumnHidden(0));
}

void TestUnit1::firstStartWritesTheEmbeddedDatabase() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());

    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('|')));
    const QByteArray written = readAll(folder.filePath("data.mdb"));
    // The written file is checked against the resource built into the program and against the
    // shipped file, so the two copies cannot differ unnoticed.
    const EmbeddedResource embedded = findEmbeddedResource("data", "mdb");
    QVERIFY(embedded.size > 0);
    QCOMPARE(written.size(), qsizetype(embedded.size));
    QVERIFY(written == QByteArray(reinterpret_cast<const char*>(embedded.data), qsizetype(embedded.size)));
    QVERIFY(written == readAll(shippedDatabase()));
    QCOMPARE(form->windowTitle(), QStringLiteral("Lunaveil 1.0.20101007 [免费版]"));
    // A normal start leaves the closing timer stopped and installs the wheel hook.
    QVERIFY(!form->Timer_YanShiGuanBi->isActive());
    QVERIFY(form->gridWheelHookInstalled());
    QVERIFY(form->DataSource1->rowCount() > 0);
}

void TestUnit1::existingDatabaseIsLeftUntouched() {
    QTemporaryDir folder;
    const QString path = folder.filePath("data.mdb");
    QVERIFY(QFile::copy(shippedDatabase(), path));
    // The time is set thirty days back, so a rewrite of the file by the program shows as a newer
    // time.
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The inode tells a file replaced by a new one apart from the same file, and the time shows a
    // write made in place; together they catch either change.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    QVERIFY(boxes.boxes.isEmpty());
    // The window is closed before the second stat, so its close handling must leave the file alone
    // too.
    form->close();

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QVERIFY(readAll(path) == readAll(shippedDatabase()));
}

void TestUnit1::badDatabaseRunsTheRecovery_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray shipped = readAll(shippedDatabase());
    // Every seventh byte from offset 4096 on is flipped, while the first 4096 bytes stay as
    // shipped: bytes 4096, 4103, 4110 and so on.
    QByteArray scrambled = shipped;
    for (qsizetype i = 4096; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a database") << QByteArray("Lunaveil\r\n").repeated(500);
    // Only the first 4096 bytes of the shipped file are kept.
    QTest::newRow("truncated to its header page") << shipped.left(4096);
    QTest::newRow("pages scrambled") << scrambled;
    // The folder named by VELMORA_JET_FIXTURES supplies a valid Jet 4 file that has no Article
    // table.
    QTest::newRow("Jet 4 file without Article")
        << readAll(qEnvironmentVariable("VELMORA_JET_FIXTURES") + "/empty-jet4.mdb");
}

void TestUnit1::badDatabaseRunsTheRecovery() {
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath("data.mdb");
    QVERIFY(writeAll(path, content));
    {
        // The inner scope destroys the first window and its recorder before the second start, so
        // the second recorder sees only that start's boxes.
        BoxRecorder boxes;
        auto form = startWindow(folder.path());
        QCOMPARE(boxes.texts(), QStringList{RecoveryText});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Lunaveil"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(form->Timer_YanShiGuanBi->isActive());
        // The closing timer runs once, for 2000 milliseconds.
        QCOMPARE(form->Timer_YanShiGuanBi->interval(), 2000);
        QVERIFY(!form->gridWheelHookInstalled());
        QCOMPARE(form->windowTitle(), QStringLiteral("Lunaveil 1.0.20101007 [免费版]"));
        form->close();
    }
    // The next start writes a fresh copy and comes up normally.
    BoxRecorder boxes;
    // The recovery removed the bad file, so this start finds no file and writes the shipped one.
    auto form = startWindow(folder.path());
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('|')));
    QVERIFY(readAll(path) == readAll(shippedDatabase()));
    QVERIFY(form->DataSource1->rowCount() > 0);
}

void TestUnit1::recoveryClosesTheWindowTwoSecondsLater() {
    QTemporaryDir folder;
    QVERIFY(writeAll(folder.filePath("data.mdb"), "damaged"));
    // A Temp folder is created because closing the window removes it; its absence afterwards shows
    // that the close handling ran.
    QVERIFY(QDir(folder.path()).mkdir("Temp"));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    // The clock starts after startWindow, where the timer was already started, so the time
    // measured is a little under 2000 milliseconds, and 1900 allows for that.
    QElapsedTimer clock;
    clock.start();
    form->show();
    // Up to ten seconds are allowed for the timer to close the window.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 10000);
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    // It closed through FormClose like every close.
    QVERIFY(!QFileInfo::exists(folder.filePath("Temp")));
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestUnit1::closingDuringTheTwoSecondsClosesOnce() {
    QTemporaryDir folder;
    QVERIFY(writeAll(folder.filePath("data.mdb"), "damaged"));
    QVERIFY(QDir(folder.path()).mkdir("Temp"));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    // The user closes the window while the recovery timer is still running.
    form->Button_Close->click();
    // The window is hidden at once, not after the two seconds.
    QVERIFY(!form->isVisible());
    QVERIFY(!QFileInfo::exists(folder.filePath("Temp")));
    // A second FormClose would remove the folder again; the timer never ticks.
    QVERIFY(QDir(folder.path()).mkdir("Temp"));
    QVERIFY(!form->Timer_YanShiGuanBi->isActive());
    // The wait runs past the timer's 2000 milliseconds, so a timer left running would have fired
    // by now.
    QTest::qWait(2500);
    QVERIFY(QFileInfo::exists(folder.filePath("Temp")));
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestUnit1::folderNamedDataMdbFailsEveryStart() {
    QTemporaryDir folder;
    // A folder named data.mdb can be neither read as a database nor removed as a file.
    QVERIFY(QDir(folder.path()).mkdir("data.mdb"));
    // Two starts show that the recovery leaves the folder in place, so the failure comes back on
    // the next start.
    for (int start = 0; start < 2; ++start) {
        BoxRecorder boxes;
        auto form = startWindow(folder.path());
        QCOMPARE(boxes.texts(), QStringList{RecoveryText});
        QVERIFY(QFileInfo(folder.filePath("data.mdb")).isDir());
        QVERIFY(form->Timer_YanShiGuanBi->isActive());
        form->close();
    }
}

// Root ignores permission bits, so the folder is made read-only by a read-only bind mount in a private mount
// namespace, around a child run of unwritableFolderChild. Without root a plain chmod does.
void TestUnit1::unwritableFolderFailsEveryStart() {
    QTemporaryDir folder;
    // Without root the owner keeps only read and execute on the folder, so no file can be made in
    // it.
    if (::geteuid() != 0) {
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        // The variable makes unwritableFolderChild run instead of skipping itself.
        qputenv("VELMORA_READ_ONLY_FOLDER", QFile::encodeName(folder.path()));
        unwritableFolderChild();
        qunsetenv("VELMORA_READ_ONLY_FOLDER");
        // Write permission is restored so QTemporaryDir can remove the folder afterwards.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_READ_ONLY_FOLDER", folder.path());
    child.setProcessEnvironment(environment);
    // $1 is the folder and $2 this test program: the folder is bound onto itself, that bind is
    // remounted read-only, and exec then runs this program with only the slot
    // unwritableFolderChild.
    const QString script =
        QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" && "
                       "exec \"$2\" unwritableFolderChild");
    // unshare -m runs the shell in a mount namespace of its own, so the read-only mount is seen
    // only there and ends with the child; the "sh" after the script becomes $0.
    child.start("unshare",
                {"-m", "sh", "-c", script, "sh", folder.path(), QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    // Where no namespace can be made or mount is refused, the test is skipped and the first 200
    // bytes of the output are shown.
    if (output.contains("unshare failed") || output.contains("mount: "))
        QSKIP("no private mount namespace here: " + output.left(200));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A skipped slot also exits with 0, so the child's output must show that the slot ran and
    // passed.
    QVERIFY2(output.contains("PASS   : TestUnit1::unwritableFolderChild()"), output.constData());
}

void TestUnit1::unwritableFolderChild() {
    const QString folder = qEnvironmentVariable("VELMORA_READ_ONLY_FOLDER");
    // Run on its own, in the normal run of all slots, this slot has no folder to use and skips
    // itself.
    if (folder.isEmpty())
        QSKIP("runs inside unwritableFolderFailsEveryStart");
    // The folder is confirmed unwritable before the window is tested against it.
    QVERIFY(!QFile(folder + "/probe").open(QIODevice::WriteOnly));
    for (int start = 0; start < 2; ++start) {
        BoxRecorder boxes;
        auto form = startWindow(folder);
        QCOMPARE(boxes.texts(), QStringList{RecoveryText});
        // The database could not be written, so none is left after the recovery; a second start
        // finds the same state and fails the same way.
        QVERIFY(!QFileInfo::exists(folder + "/data.mdb"));
        QVERIFY(form->Timer_YanShiGuanBi->isActive());
        form->close();
    }
}

void TestUnit1::closeRemovesThePageCache() {
    QTemporaryDir folder;
    QTemporaryDir outside;
    // This file lies outside the cache and must survive the cache's removal.
    QVERIFY(writeAll(outside.filePath("keep.txt"), "kept"));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    const QString cache = folder.filePath("Temp");
    QVERIFY(QDir().mkpath(cache + "/nested"));
    QVERIFY(writeAll(cache + "/31448.htm", "page"));
    QVERIFY(writeAll(cache + "/nested/x.htm", "page"));
    // The cache holds a link to the outside folder; removing the cache must remove the link
    // without following it.
    QVERIFY(QFile::link(outside.path(), cache + "/link"));
    form->close();
    QVERIFY(!QFileInfo::exists(cache));
    QVERIFY(QFileInfo::exists(outside.filePath("keep.txt")));
    QVERIFY(boxes.boxes.isEmpty());
    // Closing removes only the cache folder and keeps the database.
    QVERIFY(QFileInfo::exists(folder.filePath("data.mdb")));
}

void TestUnit1::closeWithoutPageCache() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    QVERIFY(!QFileInfo::exists(folder.filePath("Temp")));
    // DeleteDirectory gives false for a folder that does not exist; closing still ends quietly,
    // with no box.
    QVERIFY(!DeleteDirectory(folder.filePath("Temp")));
    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(boxes.boxes.isEmpty());
}

void TestUnit1::listIsNewestFirstWithBothPanels() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    DataSource& list = *form->DataSource1;
    const int rows = list.rowCount();
    QVERIFY(rows > 1);
    QCOMPARE(list.columnCount(), 3);
    // Each row's id is smaller than the one before it, so the list runs from the newest record to
    // the oldest.
    for (int row = 1; row < rows; ++row)
        QVERIFY2(titleRowId(*form, row - 1).toInt() > titleRowId(*form, row).toInt(),
                 qPrintable(QString::number(row)));
    // Both panels show the row count, the second also the fixed version text.
    QCOMPARE(form->StatusBar1->panelText(0), QStringLiteral("共%1条信息").arg(rows));
    QCOMPARE(form->StatusBar1->panelText(1),
             QStringLiteral("当前软件版本:1.0.20101007 数据库版本:%1").arg(rows));
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("标题"));
    // Only the title shows, 300 pixels wide; the first row is current and carries the record indicator.
    QVERIFY(form->DBGrid1->isColumnHidden(0));
    QVERIFY(form->DBGrid1->isColumnHidden(2));
    QVERIFY(!form->DBGrid1->isColumnHidden(1));
    QCOMPARE(form->DBGrid1->columnWidth(1), 300);
    QCOMPARE(list.currentRow(), 0);
    // The vertical header marks only the current row with the indicator.
    QCOMPARE(list.headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
    QCOMPARE(list.headerData(1, Qt::Vertical).toString(), QString());
    QCOMPARE(form->DBGrid1->currentIndex().row(), 0);
}

void TestUnit1::emptyTableGivesZeroInBothPanels() {
    QTemporaryDir folder;
    QString error;
    // An empty row list gives an Article table with no rows.
    QVERIFY2(WriteFixtureDatabase(folder.filePath("data.mdb"), {}, &error), qPrintable(error));
    const QByteArray fixture = readAll(folder.filePath("data.mdb"));
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(form->DataSource1->rowCount(), 0);
    QCOMPARE(form->StatusBar1->panelText(0), QStringLiteral("共0条信息"));
    QCOMPARE(form->StatusBar1->panelText(1), QStringLiteral("当前软件版本:1.0.20101007 数据库版本:0"));
    // The wheel hook is installed on an empty list too, so a turn has no row to move to.
    QVERIFY(form->gridWheelHookInstalled());
    // The wheel on an empty list moves nothing and says nothing.
    turnWheel(*form, {0, -120});
    turnWheel(*form, {0, 120});
    QVERIFY(boxes.boxes.isEmpty());
    // Starting with and turning the wheel over the empty table leave the file byte for byte as
    // written.
    QVERIFY(readAll(folder.filePath("data.mdb")) == fixture);
}

void TestUnit1::refreshShowsAnEditedVersionText() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    const int rows = form->DataSource1->rowCount();
    // The second panel takes its version from Edit_SoftVer when the list is refreshed, so the
    // edited text appears there while the window title keeps the fixed version.
    form->Edit_SoftVer->setText(QStringLiteral("2.0 测试"));
    form->searchkeyword->setText(QStringLiteral("见"));
    // The search first narrows the list; the refresh after it must bring back every row in newest
    // first order.
    form->Button_Search->click();
    form->Button_Refresh->click();
    QCOMPARE(form->StatusBar1->panelText(0), QStringLiteral("共%1条信息").arg(rows));
    QCOMPARE(form->StatusBar1->panelText(1), QStringLiteral("当前软件版本:2.0 测试 数据库版本:%1").arg(rows));
    QCOMPARE(form->windowTitle(), QStringLiteral("Lunaveil 1.0.20101007 [免费版]"));
    QCOMPARE(form->DataSource1->rowCount(), rows);
    QVERIFY(titleRowId(*form, 0).toInt() > titleRowId(*form, 1).toInt());
}

void TestUnit1::wheelMovesOneRowAndStopsAtTheEnds() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    DataSource& list = *form->DataSource1;
    const int last = list.rowCount() - 1;

    struct Turn {
        const char* name;
        QPoint delta;
        int expectedRow;
    };
    // Each event moves one row whatever its size: a positive y delta moves up and a negative one
    // down, a zero delta counts as positive, and a move above row 0 stays at 0. Traced: 0 stays 0,
    // −120 gives 1, −360 gives 2, 0 gives 1, −8 gives 2.
    const Turn turns[] = {
        {"away from the user at the first row", {0, 120}, 0},
        {"toward the user", {0, -120}, 1},
        {"three notches in one event", {0, -360}, 2},
        {"distance zero counts as away", {0, 0}, 1},
        {"a small touchpad step", {0, -8}, 2},
    };
    for (const Turn& turn : turns) {
        turnWheel(*form, turn.delta);
        QVERIFY2(list.currentRow() == turn.expectedRow, turn.name);
        QCOMPARE(form->DBGrid1->currentIndex().row(), turn.expectedRow);
    }
    // None of the turns scrolled the view.
    QCOMPARE(form->DBGrid1->verticalScrollBar()->value(), 0);

    // At the last row a turn toward the user stays there, and the indicator stays on that row.
    list.setCurrentRow(last);
    turnWheel(*form, {0, -120});
    QCOMPARE(list.currentRow(), last);
    QCOMPARE(list.headerData(last, Qt::Vertical).toString(), QStringLiteral("▶"));
    turnWheel(*form, {0, 120});
    QCOMPARE(list.currentRow(), last - 1);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestUnit1::wheelEventsThatAreNotTurns() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    DataSource& list = *form->DataSource1;
    list.setCurrentRow(5);
    // A purely horizontal turn leaves the row alone.
    turnWheel(*form, {-120, 0});
    QCOMPARE(list.currentRow(), 5);
    // Unlike the zero turn above, which had no phase, zero deltas that only begin or end a
    // touchpad scroll move nothing.
    turnWheel(*form, {0, 0}, Qt::ScrollBegin);
    turnWheel(*form, {0, 0}, Qt::ScrollEnd);
    QCOMPARE(list.currentRow(), 5);
    // A click on no control, the keyboard: the current row follows the grid, and no page is written.
    QTest::keyClick(form->DBGrid1, Qt::Key_Down);
    QCOMPARE(list.currentRow(), 6);
    QVERIFY(!QFileInfo::exists(folder.filePath("Temp")));
}

void TestUnit1::wheelOnAClosedQueryShowsTheDefaultError() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    {
        // The query is closed inside a DataSource::Reopen scope, and the scope ends before the
        // wheel turns.
        DataSource::Reopen reopen(*form->DataSource1);
        form->ADOQuery1.close();
    }
    // A turn on the closed query shows one error box with the window's title and some text, and
    // the program keeps running.
    turnWheel(*form, {0, -120});
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("Lunaveil"));
    QVERIFY(!boxes.boxes.first().text.isEmpty());
    // The program goes on: a refresh brings the list back.
    form->Button_Refresh->click();
    QVERIFY(form->DataSource1->rowCount() > 0);
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestUnit1::windowLayout() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // Equal minimum, maximum and current sizes keep the window at 919×677.
    QCOMPARE(form->size(), QSize(919, 677));
    QCOMPARE(form->minimumSize(), QSize(919, 677));
    QCOMPARE(form->maximumSize(), QSize(919, 677));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->font().pixelSize(), 13);
    // Every control writes in the window's face but the status bar, which has its own.
    for (QWidget* control : form->findChildren<QWidget*>()) {
        if (control == form->StatusBar1 || form->StatusBar1->isAncestorOf(control) ||
            form->WebBrowser1->isAncestorOf(control))
            continue;
        QVERIFY2(control->font().pixelSize() == 13 && control->font().family() == QStringLiteral("宋体"),
                 qPrintable(control->objectName() + " " + control->font().toString()));
    }
    struct Colour {
        QWidget* label;
        QColor colour;
    };
    // Each of the three link labels has its own text colour.
    for (const Colour& link :
         {Colour{form->Label8, QColor(0, 128, 0)}, Colour{form->Label6, QColor(0, 0, 128)},
          Colour{form->Label9, QColor(128, 0, 128)}})
        QCOMPARE(link.label->palette().color(QPalette::WindowText), link.colour);

    struct Place {
        QWidget* widget;
        QRect geometry;
    };
    // Each geometry is relative to the widget's parent: GroupBox1 sits at 0,0 inside the first tab
    // page, and the grid, buttons, keyword box and page view sit inside GroupBox1.
    const Place places[] = {
        {form->Image1, {0, 0, 919, 130}},         {form->PageControl1, {0, 130, 919, 487}},
        {form->StatusBar1, {0, 654, 919, 23}},    {form->Label8, {16, 628, 65, 13}},
        {form->Label6, {104, 628, 65, 13}},       {form->Label9, {184, 628, 65, 13}},
        {form->Button_Close, {832, 622, 75, 25}}, {form->Button_Updata, {736, 622, 75, 25}},
        {form->Button_Web, {640, 622, 75, 25}},   {form->GroupBox1, {0, 0, 911, 459}},
        {form->DBGrid1, {7, 48, 258, 401}},       {form->Button_Refresh, {372, 16, 75, 25}},
        {form->Button_Search, {292, 16, 75, 25}}, {form->searchkeyword, {8, 19, 273, 21}},
        {form->WebBrowser1, {272, 48, 625, 401}}, {form->Edit_SoftVer, {106, 76, 121, 21}},
    };
    for (const Place& place : places) {
        const QRect actual = place.widget->geometry();
        QVERIFY2(actual == place.geometry, qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                          .arg(place.widget->objectName())
                                                          .arg(actual.x())
                                                          .arg(actual.y())
                                                          .arg(actual.width())
                                                          .arg(actual.height())));
    }
    // The tab page is exactly as large as GroupBox1, which fills it.
    QCOMPARE(form->TabSheet1->size(), QSize(911, 459));
    QCOMPARE(form->Image1->pixmap().size(), QSize(919, 130));

    // The panels run 0–399, 400–749 and 750–918; right() is the last pixel column, so the third
    // panel reaches the edge of the 919 pixel bar.
    QCOMPARE(form->StatusBar1->panelGeometry(0).left(), 0);
    QCOMPARE(form->StatusBar1->panelGeometry(0).width(), 400);
    QCOMPARE(form->StatusBar1->panelGeometry(1).left(), 400);
    QCOMPARE(form->StatusBar1->panelGeometry(1).width(), 350);
    QCOMPARE(form->StatusBar1->panelGeometry(2).left(), 750);
    QCOMPARE(form->StatusBar1->panelGeometry(2).right(), 918);
    QCOMPARE(form->StatusBar1->panelText(2), QStringLiteral("TolvaneQQ群:31415926"));

    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
    const QStringList tabs = {form->PageControl1->tabText(0), form->PageControl1->tabText(1),
                              form->PageControl1->tabText(2)};
    QCOMPARE(tabs, (QStringList{"信息管理", "关于我们", "软件更新"}));
    QCOMPARE(form->searchkeyword->text(), QStringLiteral("请输入搜索关键词"));
    QVERIFY(form->Button_Get_DBClassName->isHidden());
    // At start the window has no default button, so Enter does not search.
    QVERIFY(form->defaultButton() == nullptr);
    QCOMPARE(form->Label1->text(), QStringLiteral("软件名称：Lunaveil"));
    QCOMPARE(form->Label3->text(), QStringLiteral("技术支持：Tolvane网 www.tolvane.example"));
    QCOMPARE(form->Label4->text(), QStringLiteral("联系方式：support@tolvane.example"));
    QCOMPARE(form->Label5->text(), QStringLiteral("官方网站：Brisel网 www.brisel.example"));
    // The update notes run to seven lines, the blank line counted, and the last line is the
    // closing sentence.
    QCOMPARE(form->Memo2->toPlainText().split('\n').size(), 7);
    QCOMPARE(form->Memo2->toPlainText().split('\n').at(6),
             QStringLiteral("在适当的情况下我们会为本系统开发数据升级程序."));
    QVERIFY(form->Memo1->toPlainText().isEmpty());
    QCOMPARE(form->Image1->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(form->Label8->cursor().shape(), Qt::WhatsThisCursor);
    QCOMPARE(form->Label3->cursor().shape(), Qt::WhatsThisCursor);
    QCOMPARE(form->Label6->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form->Label9->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form->Label5->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!form->styleSheet().isEmpty());
    // The status bar writes in the tooltip font, not the window's, and follows a change of it.
    QLabel* panel0 = form->StatusBar1->findChild<QLabel*>("StatusPanel0");
    QCOMPARE(panel0->font(), QToolTip::font());
    const QFont tooltip = QToolTip::font();
    QFont larger = tooltip;
    larger.setPixelSize(17);
    // A change of the desktop's settings reaches every widget as a theme change.
    QEvent themeChange(QEvent::ThemeChange);
    // The font is changed before the theme change is sent, as the status bar reads it when that
    // event arrives.
    QToolTip::setFont(larger);
    QApplication::sendEvent(form->StatusBar1, &themeChange);
    QCOMPARE(panel0->font(), larger);
    // The window's other controls keep their own 13 pixel font.
    QCOMPARE(form->Label8->font().pixelSize(), 13);
    // The tooltip font is set back, so the tests after this one see the usual font.
    QToolTip::setFont(tooltip);
    QApplication::sendEvent(form->StatusBar1, &themeChange);
    QCOMPARE(panel0->font(), tooltip);
}

void TestUnit1::tabOrderOnTheFirstTab() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    // The window must be active for key presses to move the focus.
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->DBGrid1->setFocus();
    QVERIFY(form->DBGrid1->hasFocus());
    // From the grid, Tab moves to Refresh, then Search, then the keyword box.
    const QList<QWidget*> expected = {form->Button_Refresh, form->Button_Search, form->searchkeyword};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == next, qPrintable(QApplication::focusWidget()->objectName()));
    }
    // The fourth Tab goes into the page view, whose focused widget is the view's own, so the check
    // asks the view instead of comparing widgets.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(form->WebBrowser1->pageHasFocus(),
             focused ? qPrintable(focused->objectName() + " " + focused->metaObject()->className()) : "none");
}

void TestUnit1::enterPressesTheSearchButtonOnlyAfterAChange() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->searchkeyword->setFocus();
    // Before any edit Enter runs no search: the first panel still shows the start text.
    QTest::keyClick(form->searchkeyword, Qt::Key_Return);
    QCOMPARE(form->StatusBar1->panelText(0).left(1), QStringLiteral("共"));
    // Typing in the box makes Search the default button.
    QTest::keyClicks(form->searchkeyword, QStringLiteral("x"));
    QCOMPARE(form->defaultButton(), form->Button_Search);
    form->searchkeyword->setText(QStringLiteral("梦"));
    // Now Enter presses Search, and the first panel shows the search result text for the keyword.
    QTest::keyClick(form->searchkeyword, Qt::Key_Return);
    QVERIFY(form->StatusBar1->panelText(0).startsWith(QStringLiteral("关于梦的信息,共搜索到")));
}

VELMORA_WINDOW_TEST_MAIN(TestUnit1)
#include "tst_Unit1.moc"
