// Where a copy keeps data.mdb and Temp/: the choice between a portable and an installed copy, the user's
// folders an installed copy takes from the environment, and the window doing all its work in those folders.

#include "DataSource.h"
#include "WindowFixture.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// An environment holding exactly these variables ("NAME=value").
QProcessEnvironment environmentOf(const QStringList& variables) {
    // Starts from an empty environment, so nothing from the test process's own environment reaches
    // ChooseFolders; each case sees only the listed variables.
    QProcessEnvironment environment;
    for (const QString& variable : variables) {
        // Splits at the first '=', so a value may itself hold '='. "XDG_DATA_HOME=" gives a
        // variable that is present with an empty value, which the "XDG empty" row relies on. Every
        // entry is expected to contain '='.
        const qsizetype equals = variable.indexOf('=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return environment;
}

} // namespace

// Tests how a copy's data and cache folders are chosen, how they are created, and that the window
// keeps data.mdb in the data folder and Temp/ in the cache folder, including on the recovery path.
class TestFolders : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void symbolicLinkToTheInstallFolderIsInstalled();
    void createMakesMissingParents();
    void createFailsClearly_data();
    void createFailsClearly();
    void windowWorksInSeparateFolders();
    void recoveryDeletesTheDatabaseInTheDataFolder();
    void dataFolderThatCannotBeMadeRunsTheRecovery();
};

// Each row gives the folder the executable runs from, the known install folder, an environment,
// and the expected data and cache folders. A portable copy keeps both in its executable folder; an
// installed copy uses the user's folders.
void TestFolders::choice_data() {
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<QString>("installedFolder");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("cache");

    const QStringList home = {"HOME=/home/ann"};
    // clang-format off
    QTest::newRow("build folder")            << "/src/build/bin" << "/usr/bin" << home
                                             << "/src/build/bin" << "/src/build/bin";
    QTest::newRow("unpacked folder")         << "/opt/lunaveil" << "/usr/bin" << home
                                             << "/opt/lunaveil" << "/opt/lunaveil";
    // /usr/bin/x lies inside the install folder but is not equal to it, so it counts as portable:
    // the match is equality, not a path prefix.
    QTest::newRow("below the install folder") << "/usr/bin/x" << "/usr/bin" << home
                                             << "/usr/bin/x" << "/usr/bin/x";
    // With no install folder known, nothing can match, so the copy is portable even when it runs
    // from /usr/bin.
    QTest::newRow("no install folder known") << "/usr/bin" << "" << home
                                             << "/usr/bin" << "/usr/bin";
    QTest::newRow("installed, defaults")     << "/usr/bin" << "/usr/bin" << home
                                             << "/home/ann/.local/share/lunaveil" << "/home/ann/.cache/lunaveil";
    // "/usr/bin/" still equals "/usr/bin", so a trailing slash does not change the choice.
    QTest::newRow("installed, trailing slash") << "/usr/bin/" << "/usr/bin" << home
                                             << "/home/ann/.local/share/lunaveil" << "/home/ann/.cache/lunaveil";
    // The trailing slash of "/c/" is dropped, so the cache is "/c/lunaveil", not "/c//lunaveil".
    QTest::newRow("installed, XDG set")      << "/usr/bin" << "/usr/bin"
                                             << QStringList{"HOME=/home/ann", "XDG_DATA_HOME=/d", "XDG_CACHE_HOME=/c/"}
                                             << "/d/lunaveil" << "/c/lunaveil";
    // Both XDG values are absolute, so HOME is not needed.
    QTest::newRow("installed, XDG without HOME") << "/usr/bin" << "/usr/bin"
                                             << QStringList{"XDG_DATA_HOME=/d", "XDG_CACHE_HOME=/c"}
                                             << "/d/lunaveil" << "/c/lunaveil";
    // Empty XDG values count as unset, and the folders fall back to HOME.
    QTest::newRow("installed, XDG empty")    << "/usr/bin" << "/usr/bin"
                                             << QStringList{"HOME=/home/ann", "XDG_DATA_HOME=", "XDG_CACHE_HOME="}
                                             << "/home/ann/.local/share/lunaveil" << "/home/ann/.cache/lunaveil";
    // Relative XDG values ("d", "./c") are ignored just like empty ones, and the HOME defaults are
    // used.
    QTest::newRow("installed, XDG relative") << "/usr/bin" << "/usr/bin"
                                             << QStringList{"HOME=/home/ann", "XDG_DATA_HOME=d", "XDG_CACHE_HOME=./c"}
                                             << "/home/ann/.local/share/lunaveil" << "/home/ann/.cache/lunaveil";
    QTest::newRow("installed, root")         << "/usr/bin" << "/usr/bin" << QStringList{"HOME=/root"}
                                             << "/root/.local/share/lunaveil" << "/root/.cache/lunaveil";
    // clang-format on
}

void TestFolders::choice() {
    QFETCH(QString, executableFolder);
    QFETCH(QString, installedFolder);
    QFETCH(QStringList, environment);
    QFETCH(QString, data);
    QFETCH(QString, cache);
    // The problem text must stay empty on every row: each of these inputs yields usable folders.
    const Folders folders = ChooseFolders(executableFolder, installedFolder, environmentOf(environment));
    QCOMPARE(folders.data, data);
    QCOMPARE(folders.cache, cache);
    QCOMPARE(folders.problem, QString());
}

// /bin is a link to /usr/bin on many systems: a copy started through such a link is still the installed one.
void TestFolders::symbolicLinkToTheInstallFolderIsInstalled() {
    // Real folders are needed because the link has to be resolved on disk.
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("usr/bin")));
    // Makes root/bin a symbolic link to root/usr/bin.
    QVERIFY(QFile::link(root.filePath("usr/bin"), root.filePath("bin")));
    const QProcessEnvironment environment = environmentOf({"HOME=/home/ann"});
    // The link is used as the executable folder here and as the install folder on the next call,
    // so links are resolved on both sides before comparing.
    QCOMPARE(ChooseFolders(root.filePath("bin"), root.filePath("usr/bin"), environment).data,
             QStringLiteral("/home/ann/.local/share/lunaveil"));
    QCOMPARE(ChooseFolders(root.filePath("usr/bin"), root.filePath("bin"), environment).data,
             QStringLiteral("/home/ann/.local/share/lunaveil"));
}

void TestFolders::createMakesMissingParents() {
    // A fresh HOME has neither .local nor .cache, so create() must make several levels of parents.
    QTemporaryDir home;
    const Folders folders = Folders::installed(environmentOf({"HOME=" + home.path()}));
    QVERIFY(folders.create());
    QVERIFY(QFileInfo(home.filePath(".local/share/lunaveil")).isDir());
    QVERIFY(QFileInfo(home.filePath(".cache/lunaveil")).isDir());
    // A second call succeeds on folders that already exist.
    QVERIFY(folders.create()); // folders that exist are fine
}

// Root may write anywhere, so a folder is made impossible by a file standing where it or a parent must go:
// the folder holds a file "file", and a folder "taken" with a file "lunaveil" in it.
void TestFolders::createFailsClearly_data() {
    // Both values are relative to the temporary root. "file" puts the data home on a file. "taken"
    // leaves the home usable but finds a file where lunaveil must go. "file/deeper" needs a file
    // as a parent.
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("cacheHome");
    // clang-format off
    QTest::newRow("data home is a file")      << "file"   << "cache";
    QTest::newRow("data folder is a file")    << "taken"  << "cache";
    QTest::newRow("cache home below a file")  << "data"   << "file/deeper";
    QTest::newRow("cache folder is a file")   << "data"   << "taken";
    // clang-format on
}

void TestFolders::createFailsClearly() {
    QFETCH(QString, dataHome);
    QFETCH(QString, cacheHome);
    QTemporaryDir root;
    QVERIFY(writeAll(root.filePath("file"), "a file"));
    QVERIFY(QDir().mkpath(root.filePath("taken")));
    QVERIFY(writeAll(root.filePath("taken/lunaveil"), "a file"));
    // No HOME is given, so the folders come only from the two XDG variables.
    const Folders folders = Folders::installed(environmentOf(
        {"XDG_DATA_HOME=" + root.filePath(dataHome), "XDG_CACHE_HOME=" + root.filePath(cacheHome)}));
    QVERIFY(!folders.create());
    // A failed create leaves the file in its way untouched.
    QCOMPARE(readAll(root.filePath("taken/lunaveil")), QByteArray("a file"));
}

void TestFolders::windowWorksInSeparateFolders() {
    QTemporaryDir data;
    QTemporaryDir cache;
    BoxRecorder boxes;
    // The third member, the problem text, is left empty.
    auto form = std::make_unique<TForm1>(Folders{data.path(), cache.path(), {}});
    // On failure, the texts of any boxes are printed, joined by '|'.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('|')));
    // The window provisions the database into the data folder as a byte copy of the shipped one.
    QVERIFY(readAll(data.filePath("data.mdb")) == readAll(shippedDatabase()));
    QVERIFY(!QFileInfo::exists(cache.filePath("data.mdb")));
    QVERIFY(form->DataSource1->rowCount() > 0);

    // Column 1 of row 0 is the cell to click; column 0 of the same row holds the id that names the
    // page file.
    const QModelIndex first = form->DataSource1->index(0, 1);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QString id = form->DataSource1->index(0, 0).data(Qt::EditRole).toString();
    QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      form->DBGrid1->visualRect(first).center());
    // Clicking a title writes its page as Temp/<id>.htm under the cache folder only.
    QVERIFY(QFileInfo(cache.filePath("Temp/" + id + ".htm")).isFile());
    QVERIFY(!QFileInfo::exists(data.filePath("Temp")));

    form->close();
    // Closing the window removes Temp from the cache folder, while data.mdb stays in the data
    // folder.
    QVERIFY(!QFileInfo::exists(cache.filePath("Temp")));
    QVERIFY(QFileInfo(data.filePath("data.mdb")).isFile());
    QVERIFY(boxes.boxes.isEmpty());
}

void TestFolders::recoveryDeletesTheDatabaseInTheDataFolder() {
    QTemporaryDir data;
    QTemporaryDir cache;
    // A data.mdb that is not a database sends the window into the recovery.
    QVERIFY(writeAll(data.filePath("data.mdb"), "no database"));
    // A same-named file in the cache folder must survive the recovery, which deletes only from the
    // data folder.
    QVERIFY(writeAll(cache.filePath("data.mdb"), "not ours to delete"));
    BoxRecorder boxes;
    auto form = std::make_unique<TForm1>(Folders{data.path(), cache.path(), {}});
    QCOMPARE(boxes.texts(), QStringList{RecoveryText});
    QVERIFY(!QFileInfo::exists(data.filePath("data.mdb")));
    QVERIFY(QFileInfo::exists(cache.filePath("data.mdb")));
    // The timer the recovery starts is running.
    QVERIFY(form->Timer_YanShiGuanBi->isActive());
}

// The data folder could not be made (a file stands in its place): provisioning fails into the recovery, whose
// message is the program's one outcome for a database it cannot write.
void TestFolders::dataFolderThatCannotBeMadeRunsTheRecovery() {
    QTemporaryDir home;
    // A file named share stands where the data home must be.
    QVERIFY(writeAll(home.filePath("share"), "a file"));
    const Folders folders = Folders::installed(environmentOf(
        {"XDG_DATA_HOME=" + home.filePath("share"), "XDG_CACHE_HOME=" + home.filePath("cache")}));
    QVERIFY(!folders.create());
    BoxRecorder boxes;
    // The window is given the folders even though create() failed.
    auto form = std::make_unique<TForm1>(folders);
    QCOMPARE(boxes.texts(), QStringList{RecoveryText});
    QVERIFY(form->Timer_YanShiGuanBi->isActive());
    // The recovery deletes only data.mdb, never the file that blocked the folder.
    QCOMPARE(readAll(home.filePath("share")), QByteArray("a file"));
}

VELMORA_WINDOW_TEST_MAIN(TestFolders)
#include "tst_Folders.moc"
