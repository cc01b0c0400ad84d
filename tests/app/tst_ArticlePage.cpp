/*
 * Tests the article page writer and the body markup on their own, with no window. Each write test
 * enciphers a GBK body with the app's own hex DES routine and content key, passes it to
 * WriteArticlePage in a fresh QTemporaryDir, and reads the result back from ArticlePagePath.
 * Expected pages are assembled from raw GBK bytes written as hex, so every comparison is on exact
 * encoded bytes rather than on Unicode text. Because each test has its own folder, no page carries
 * over from one test to the next.
 */
#include "ArticlePage.h"
#include "Unit_DESCrypt.h"

#include <velmora/Settings.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result is only the hex decoded to bytes; nothing checks that it is valid GBK, which the
// tests rely on when they need a lone lead byte.
QByteArray gbk(const char* hexBytes) {
    return QByteArray::fromHex(hexBytes);
}

// If the file cannot be opened this returns an empty array, so a page that was never written fails
// as a content mismatch rather than as an error.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Produces the hex text that WriteArticlePage takes as its body argument, so the page writer's
// deciphering is exercised as well.
std::string encipher(const QByteArray& gbkBody) {
    return DesEncryptHex(gbkBody.toStdString(), Settings::ContentKey);
}

} // namespace

class TestArticlePage : public QObject {
    Q_OBJECT

private slots:
    void pageBytesForATrickyRow();
    void markUp_data();
    void markUp();
    void undecipherableBodyGivesEmptySecondRow();
    void secondWriteReplacesThePage();
    void unwritableFolderWritesNothing();
};

// Title with markup, double quotes and a trailing CR LF; body with "梦见" three times, the stored attribute
// text inside a tag, and 懊渭鸃 (B0C3 CEBC FB40), whose bytes C3 CE BC FB read from the second byte spell
// "梦见".
void TestArticlePage::pageBytesForATrickyRow() {
    QTemporaryDir folder;
    // The title goes in as a QString, while its expected form `t` is GBK bytes. The writer
    // therefore converts the title to GBK and leaves its tags, quotes and trailing CR LF
    // untouched.
    const QString title = QStringLiteral("<i>梦见\"蛇\"</i>\r\n");
    const QByteArray body = QByteArray(R"(<p align="left" style="line-height: 150%">)") + gbk("c3cebcfb") +
                            "A" + gbk("c3cebcfb") + gbk("b0c3cebcfb40") + gbk("c3cebcfb") + "</p>";

    WriteArticlePage(folder.path(), "17", title, encipher(body));

    // The title appears three times unchanged: in the heading cell, in the search query of the
    // link and in the link text. The query part is not URL-encoded.
    const QByteArray t = QByteArray("<i>") + gbk("c3cebcfb") + "\"" + gbk("c9df") + "\"</i>\r\n";
    const QByteArray bold = "<strong>" + gbk("c3cebcfb") + "</strong>";
    const QByteArray site = Settings::QuerySiteAddress;
    const QByteArray host = site.mid(site.indexOf("://") + 3);
    // The page is a four-row table with CR LF line ends. The body's opening tag comes out as "<p
    // >" because the stored attribute text is removed and the space before it stays.
    const QByteArray expected = "<style>\r\n"
                                ".table1{border:#000000 dashed;border-width:1 1 1 1}\r\n"
                                "</style>\r\n"
                                "<table width=\"100%\" border=\"0\" class=\"table1\">\r\n"
                                "<tr>\r\n"
                                "<td>&nbsp;<strong>" +
                                t +
                                "</strong></td>\r\n"
                                "</tr>\r\n"
                                "<tr>\r\n"
                                "<td><br/><br/>&nbsp;<p >" +
                                bold + "A" + bold + gbk("b0c3cebcfb40") + bold +
                                "</p></td>\r\n"
                                "</tr>\r\n"
                                "<tr>\r\n"
                                "<td>&nbsp;<br/><br/><a href=\"" +
                                site + "/data/velmora/Search.asp?title=" + t +
                                "\" target=\"_blank\"><strong><font color=\"#FF0000\">" +
                                gbk("b9d8d3dac3cebcfba1b0") + t + gbk("a1b1b8fcb6e0b5c4cfe0b9d8d0c5cfa2") +
                                "</font></strong></a>\r\n"
                                "</tr>\r\n"
                                "<tr>\r\n"
                                "<td align=\"right\">" +
                                gbk("d2d4c9cfd0c5cfa2d3c920") + "<a target=\"_blank\" href=\"" + site +
                                "/?qq=pavorinSoftInfo\">Quorrin" + gbk("cdf820") + host + "</a> " +
                                gbk("cce1b9a9") +
                                "</td>\r\n"
                                "</tr>\r\n"
                                "</table>\r\n";

    const QByteArray page = readFile(ArticlePagePath(folder.path(), "17"));
    QCOMPARE(page, expected);
    // The body holds four copies of `dream`'s bytes, but only three get bold tags. The fourth
    // starts on the second byte of a two-byte character and stays bare.
    QCOMPARE(page.count(bold), 3);
}

void TestArticlePage::markUp_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray dream = gbk("c3cebcfb");
    const QByteArray bold = "<strong>" + dream + "</strong>";
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("twice in a row") << dream + dream << bold + bold;
    // Only the `dream` bytes themselves are wrapped. Existing tags around them are kept, so the
    // result has two nested pairs.
    QTest::newRow("inserted text not rescanned") << bold << "<strong>" + bold + "</strong>";
    // The input is the attribute text with a full copy inserted into its middle. Removing that
    // copy joins the two halves into a new full copy, which survives, so removal makes a single
    // pass.
    QTest::newRow("attribute text joined by removal")
        << QByteArray(R"(align="left" style="line-height: align="left" style="line-height: 150%"150%")")
        << QByteArray(R"(align="left" style="line-height: 150%")");
    QTest::newRow("match across a character boundary") << gbk("b0c3cebcfb40") << gbk("b0c3cebcfb40");
    // A trailing lead byte with no second byte is copied as it is and does not stop the match
    // before it from being marked.
    QTest::newRow("lone lead byte at the end") << dream + gbk("c3") << bold + gbk("c3");
}

void TestArticlePage::markUp() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(MarkUpArticleBody(body), expected);
}

// "not hex" cannot be deciphered, yet the page is still written. Its 17 CR LF lines plus the empty
// piece after the last '\n' give 18 parts. Part 8 is the body cell, which holds no paragraph at
// all.
void TestArticlePage::undecipherableBodyGivesEmptySecondRow() {
    QTemporaryDir folder;
    WriteArticlePage(folder.path(), "5", "t", "not hex");
    const QList<QByteArray> lines = readFile(ArticlePagePath(folder.path(), "5")).split('\n');
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[8], QByteArray("<td><br/><br/>&nbsp;</td>\r"));
}

// A short body written after a long one checks that the file is replaced rather than overwritten
// in place. A leftover tail would still contain "first". The directory listing also shows that
// pages live in <folder>/Temp/<id>.htm, with no other files left beside them.
void TestArticlePage::secondWriteReplacesThePage() {
    QTemporaryDir folder;
    WriteArticlePage(folder.path(), "9", "first", encipher("a much longer first body"));
    WriteArticlePage(folder.path(), "9", "second", encipher("b"));
    const QByteArray page = readFile(ArticlePagePath(folder.path(), "9"));
    QVERIFY(page.contains("&nbsp;b</td>"));
    QVERIFY(!page.contains("first"));
    QCOMPARE(QDir(folder.path() + "/Temp").entryList(QDir::Files), QStringList{"9.htm"});
}

// A file named Temp stands where the folder should be: no page can be written, and nothing is reported.
void TestArticlePage::unwritableFolderWritesNothing() {
    QTemporaryDir folder;
    QFile blocker(folder.path() + "/Temp");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteArticlePage(folder.path(), "3", "t", encipher("body"));
    QVERIFY(!QFile::exists(ArticlePagePath(folder.path(), "3")));
    // The blocking file is still the only entry, so the writer neither deleted it nor put anything
    // in its place.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Temp"});
}

// Runs under a QCoreApplication without widgets, since the page writer needs no window.
QTEST_GUILESS_MAIN(TestArticlePage)
#include "tst_ArticlePage.moc"
