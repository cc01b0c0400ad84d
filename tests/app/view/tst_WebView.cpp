/*
 * Tests the web view's fencing and article-page loading on the real Qt WebEngine. Each test gets a
 * fresh view, fenced so that the addresses of links it hands off are collected in m_opened. A page
 * is written to disk as GBK and shown through ShowArticlePage, and the test waits on loadFinished
 * before reading the page's plain text, title or URL. The checks cover that text decodes, that
 * scripts, remote fetches and self-redirects stay inert, that only web links leave for the
 * browser, that a large body loads whole, and that setHtml still works.
 */
#include "WebView.h"
#include "text/Gbk.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Writes `html` (UTF-8 here) as a GBK page file, the form the article pages have on disk.
QString writeGbkPage(const QTemporaryDir& folder, const QString& html) {
    // Every page goes to the same name, so each load replaces the file the previous test wrote;
    // the folder lives as long as the test object.
    const QString path = folder.filePath("1.htm");
    QFile file(path);
    // The path is returned even if the file could not be opened, so a write failure shows up as a
    // failed load.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(gbk::fromUtf8(html.toStdString())));
    return path;
}

// Asks the page for its text asynchronously and spins the event loop for up to 10 s until the
// callback sets done; on a timeout it returns a marker that no expected text matches, so the
// comparison fails with a readable message.
QString plainText(QWebEngineView& view) {
    QString text;
    bool done = false;
    view.page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return "(no text within 10 s)";
    return text;
}

} // namespace

class TestWebView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gbkPageRendersAsChinese();
    void scriptsDoNotRun();
    void remoteResourcesAreNotFetched();
    void newWindowLinkGoesToTheBrowser();
    void largeBodyLoads();
    void startPageStillShows();
    void pageCannotMoveItselfOn();

private:
    // True only if loadFinished arrives within 20 s and reports success.
    bool load(const QString& html);

    QTemporaryDir m_folder;
    // Owned here: made by init and deleted by cleanup, so no test inherits the previous page.
    QWebEngineView* m_view = nullptr;
    // Addresses passed to the fence's callback, in the order they were handed off.
    QStringList m_opened;
};

void TestWebView::init() {
    m_view = new QWebEngineView;
    m_view->resize(600, 400);
    // The fence is set before the view is shown and before any page loads, so every page in the
    // test is under it.
    FenceWebView(m_view, [this](const QString& address) { m_opened << address; });
    m_view->show();
    m_opened.clear();
}

void TestWebView::cleanup() {
    delete m_view;
}

bool TestWebView::load(const QString& html) {
    // The spy exists before ShowArticlePage is called, so a loadFinished emitted during that call
    // is not missed.
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    ShowArticlePage(m_view, writeGbkPage(m_folder, html));
    return finished.wait(20000) && finished.first().first().toBool();
}

void TestWebView::gbkPageRendersAsChinese() {
    // Short pages are where the engine's own guess of the encoding goes wrong.
    QVERIFY(load(QStringLiteral("<td>&nbsp;<strong>梦见蛇</strong></td>")));
    QCOMPARE(plainText(*m_view).trimmed(), QStringLiteral("梦见蛇"));
}

// Covers both an inline script and an event-handler attribute; src=x cannot load, so onerror would
// fire if scripts ran.
void TestWebView::scriptsDoNotRun() {
    QVERIFY(load("<p id=x>quiet</p><script>document.getElementById('x').textContent='ran';</script>"
                 "<img src=x onerror=\"document.title='ran'\">"));
    QCOMPARE(plainText(*m_view).trimmed(), QString("quiet"));
    QVERIFY(m_view->title() != "ran");
}

// The local server is a tripwire: any request the page makes to it shows up as a pending
// connection. The test waits 500 ms, then another 200 ms for a late connection.
void TestWebView::remoteResourcesAreNotFetched() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString address = QString("http://127.0.0.1:%1/").arg(server.serverPort());
    QVERIFY(load(QString("<img src='%1a.png'><link rel=stylesheet href='%1b.css'><iframe src='%1c'></iframe>"
                         "<img src='file:///etc/hostname'>body")
                     .arg(address)));
    QTest::qWait(500);
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(200));
}

void TestWebView::newWindowLinkGoesToTheBrowser() {
    QVERIFY(load("<a target='_blank' href='https://www.quorrin.example/x?title=a' "
                 "style='display:block;width:100%;height:300px'>link</a>"
                 "<a target='_blank' href='file:///etc/passwd' style='display:block;height:50px'>file</a>"));
    // Clicks go to the focus proxy, the widget that takes the view's input.
    QWidget* surface = m_view->focusProxy();
    QVERIFY(surface);
    // The first link is a 300 px block, so y=50 hits it; the second spans 300–350, so y=330 in the
    // later click hits the file link.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    QTRY_COMPARE_WITH_TIMEOUT(m_opened, QStringList{"https://www.quorrin.example/x?title=a"}, 10000);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 330));
    QTest::qWait(500);
    QCOMPARE(m_opened.size(), 1);
    // The page did not navigate to the web link itself; it was only handed off.
    QVERIFY(m_view->url().scheme() != "https");
}

void TestWebView::largeBodyLoads() {
    QString body;
    body.reserve(600000);
    // Each append adds 8 characters, so 62500 appends reach exactly 500000; the reserve spares the
    // reallocations along the way.
    while (body.size() < 500000)
        body += QStringLiteral("梦见大水，主财。");
    QVERIFY(load("<table><tr><td>" + body + "end-of-body</td></tr></table>"));
    // The marker at the very end proves the body was not cut short.
    QVERIFY(plainText(*m_view).endsWith("end-of-body"));
}

// The start page goes through setHtml, not through an article page file.
void TestWebView::startPageStillShows() {
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    m_view->setHtml(QStringLiteral("<body>我们会定期对软件和数据库进行更新</body>"));
    QVERIFY(finished.wait(20000) && finished.first().first().toBool());
    QVERIFY(plainText(*m_view).contains(QStringLiteral("定期")));
}

void TestWebView::pageCannotMoveItselfOn() {
    // A zero-delay meta refresh; after 1 s the URL still uses the article scheme, the text is
    // unchanged and nothing was handed off.
    QVERIFY(load("<meta http-equiv='refresh' content='0;url=https://www.quorrin.example/'>stay"));
    QTest::qWait(1000);
    QCOMPARE(m_view->url().scheme(), QString("lunaveil-page"));
    QCOMPARE(plainText(*m_view).trimmed(), QString("stay"));
    QVERIFY(m_opened.isEmpty());
}

int main(int argc, char* argv[]) {
    // Qt honours this attribute only when it is set before the QApplication exists, so it comes
    // first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterArticlePageScheme();
    QApplication app(argc, argv);
    TestWebView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WebView.moc"
