// The keyword search through the window: stock phrases, the bound keyword, panel 0, the no-match path and the
// edit's clearing clicks, on a small database whose titles show each case.

#include "DataSource.h"
#include "FixtureDatabase.h"
#include "WindowFixture.h"

#include <QSet>

namespace {

// One entry per case: 37 has no title, 39 has an empty title, 38 ends in CR LF, 32 contains a
// full-width space, 33 an apostrophe, 35 a percent sign, and 40 fills the "%" between a and c with
// two characters.
const std::vector<FixtureEntry> Entries = {
    {31, "梦见蛇", "a"},     {32, "蛇　猫", "b"},       {33, "it's raining", "c"},
    {34, "abc", "d"},        {35, "a%c", "e"},          {36, "请输入搜索关键词的梦", "f"},
    {37, std::nullopt, "g"}, {38, "梦见掉牙\r\n", "h"}, {39, "", "i"},
    {40, "axxc", "j"},
};

// Reads the id in column 0 of every row, in model order.
QList<int> listedIds(TForm1& form) {
    QList<int> ids;
    for (int row = 0; row < form.DataSource1->rowCount(); ++row)
        ids.append(form.DataSource1->index(row, 0).data(Qt::EditRole).toInt());
    return ids;
}

// Lets search results be compared without regard to order; duplicate ids collapse into one.
QSet<int> asSet(const QList<int>& ids) {
    return QSet<int>(ids.begin(), ids.end());
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void emptyTextChangesNothing();
    void noMatchListsEveryEntryInTableOrder();
    void clicksClearTheEditAndAChangeMakesSearchTheDefault();
    void aClickClearsOnlyWhenReleasedOverTheEdit_data();
    void aClickClearsOnlyWhenReleasedOverTheEdit();

private:
    std::unique_ptr<TForm1> start();

    // The fixture database is written once in initTestCase and reused by every test function.
    QTemporaryDir m_folder;
};

void TestSearch::initTestCase() {
    QString error;
    QVERIFY2(WriteFixtureDatabase(m_folder.filePath("data.mdb"), Entries, &error), qPrintable(error));
}

std::unique_ptr<TForm1> TestSearch::start() {
    return startWindow(m_folder.path());
}

void TestSearch::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("found");
    // Every id except 37, whose title is null; 39, whose title is empty, is included.
    const QList<int> titled = {31, 32, 33, 34, 35, 36, 38, 39, 40};
    // Only the titles containing 梦见, 31 and 38, are found.
    QTest::newRow("梦梦见见 keeps 梦见") << "梦梦见见" << QList<int>{31, 38};
    // Exactly the titles containing 蛇 are found; 38 contains 梦见 but is not found.
    QTest::newRow("phrase 1 and one character") << "梦见了蛇" << QList<int>{31, 32};
    // Spaces alone, like a stock phrase alone below, list every titled entry but not the one with
    // a null title.
    QTest::newRow("spaces only") << "   " << titled;
    QTest::newRow("one stock phrase alone") << "周公解梦" << titled;
    QTest::newRow("full-width space stays") << "蛇　猫" << QList<int>{32};
    QTest::newRow("the designed text, whole") << "请输入搜索关键词" << QList<int>{36};
    QTest::newRow("apostrophe as itself") << "it's" << QList<int>{33};
    // "%" matches any run: abc, a%c and axxc all match.
    QTest::newRow("percent is any run") << "a%c" << QList<int>{34, 35, 40};
    // "_" matches exactly one character, so axxc drops out.
    QTest::newRow("underscore is one character") << "a_c" << QList<int>{34, 35};
}

void TestSearch::search() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, found);
    BoxRecorder boxes;
    auto form = start();
    // Panel 1 is read before the search and must not change.
    const QString panel1 = form->StatusBar1->panelText(1);
    form->searchkeyword->setText(typed);
    form->Button_Search->click();

    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('|')));
    QCOMPARE(asSet(listedIds(*form)), asSet(found));
    QCOMPARE(form->StatusBar1->panelText(0),
             QStringLiteral("关于") + typed + QStringLiteral("的信息,共搜索到%1条").arg(found.size()));
    QCOMPARE(form->StatusBar1->panelText(1), panel1);
    // After any search, columns 0 and 2 stay hidden and column 1 stays 300 wide.
    QVERIFY(form->DBGrid1->isColumnHidden(0));
    QVERIFY(form->DBGrid1->isColumnHidden(2));
    QCOMPARE(form->DBGrid1->columnWidth(1), 300);
}

void TestSearch::emptyTextChangesNothing() {
    BoxRecorder boxes;
    auto form = start();
    // A real search first gives a listing and a panel text that the empty search must keep.
    form->searchkeyword->setText(QStringLiteral("蛇"));
    form->Button_Search->click();
    const QList<int> before = listedIds(*form);
    const QString panel0 = form->StatusBar1->panelText(0);
    form->searchkeyword->clear();
    form->Button_Search->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请输入搜索关键词！")});
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("Lunaveil"));
    QCOMPARE(listedIds(*form), before);
    QCOMPARE(form->StatusBar1->panelText(0), panel0);
}

void TestSearch::noMatchListsEveryEntryInTableOrder() {
    BoxRecorder boxes;
    auto form = start();
    form->searchkeyword->setText(QStringLiteral("梦见龙凤"));
    form->Button_Search->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("对不起没有找到相关信息！请重新输入关键词")});
    // With no match, the whole table comes back in table order, including 37, which no search
    // listing shows.
    QCOMPARE(listedIds(*form), (QList<int>{31, 32, 33, 34, 35, 36, 37, 38, 39, 40}));
    QCOMPARE(form->StatusBar1->panelText(0), QStringLiteral("关于梦见龙凤的信息,共搜索到0条"));
    QVERIFY(form->DBGrid1->isColumnHidden(0));
    QVERIFY(form->DBGrid1->isColumnHidden(2));
    QCOMPARE(form->DBGrid1->columnWidth(1), 300);
    // The first row is made current.
    QCOMPARE(form->DataSource1->currentRow(), 0);
}

void TestSearch::clicksClearTheEditAndAChangeMakesSearchTheDefault() {
    BoxRecorder boxes;
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // No default button exists until the edit is clicked.
    QVERIFY(form->defaultButton() == nullptr);
    // The first click clears the edit and makes Button_Search the default button.
    QTest::mouseClick(form->searchkeyword, Qt::LeftButton);
    QVERIFY(form->searchkeyword->text().isEmpty());
    QCOMPARE(form->defaultButton(), form->Button_Search);
    QVERIFY(form->Button_Search->isDefault());

    QTest::keyClicks(form->searchkeyword, QStringLiteral("abc"));
    QCOMPARE(form->searchkeyword->text(), QStringLiteral("abc"));
    QTest::mouseClick(form->searchkeyword, Qt::LeftButton);
    QVERIFY(form->searchkeyword->text().isEmpty());

    form->searchkeyword->setText(QStringLiteral("abc"));
    // A double click clears the edit as well.
    QTest::mouseDClick(form->searchkeyword, Qt::LeftButton);
    QVERIFY(form->searchkeyword->text().isEmpty());
    QVERIFY(boxes.boxes.isEmpty());
}

void TestSearch::aClickClearsOnlyWhenReleasedOverTheEdit_data() {
    // Where the button goes up, in fractions of the edit's width and height; it goes down in the middle.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPointF>("releaseAt");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("released where pressed") << Qt::LeftButton << QPointF(0.5, 0.5) << true;
    // (0.95, 0.9) is still inside the edit, so the click clears it.
    QTest::newRow("released near the edge inside") << Qt::LeftButton << QPointF(0.95, 0.9) << true;
    QTest::newRow("released right of the edit") << Qt::LeftButton << QPointF(1.2, 0.5) << false;
    QTest::newRow("released below the edit") << Qt::LeftButton << QPointF(0.5, 1.5) << false;
    QTest::newRow("released left of the edit") << Qt::LeftButton << QPointF(-0.2, 0.5) << false;
    // The right button never clears, even when released where it was pressed.
    QTest::newRow("right button") << Qt::RightButton << QPointF(0.5, 0.5) << false;
}

void TestSearch::aClickClearsOnlyWhenReleasedOverTheEdit() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPointF, releaseAt);
    QFETCH(bool, cleared);
    BoxRecorder boxes;
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ClickableLineEdit* edit = form->searchkeyword;
    edit->setText(QStringLiteral("abc"));
    // Turns fractions into a point, truncated to int. For a 100-wide edit, 1.2 gives x = 120, past
    // its right edge.
    const auto at = [edit](QPointF fraction) {
        return QPoint(int(fraction.x() * edit->width()), int(fraction.y() * edit->height()));
    };
    // The press always lands in the middle, so only the release point and the button vary.
    QTest::mousePress(edit, button, Qt::NoModifier, at({0.5, 0.5}));
    QTest::mouseRelease(edit, button, Qt::NoModifier, at(releaseAt));
    QCOMPARE(edit->text().isEmpty(), cleared);
    QVERIFY(boxes.boxes.isEmpty());
}

VELMORA_WINDOW_TEST_MAIN(TestSearch)
#include "tst_Search.moc"
