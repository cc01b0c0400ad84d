// The page view module's surface on the real engine, reached as the program reaches it: the module loaded by
// its file and spoken to through its interface, in a host widget of a shown window.

#include "PageViewModule.h"
#include "text/Gbk.h"

#include <QApplication>
#include <QFile>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>
#include <optional>

namespace {

QString writeGbkPage(const QTemporaryDir& folder, const QString& name, const QString& html) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(gbk::fromUtf8(html.toStdString())));
    return path;
}

} // namespace

class TestEnginePageSurface : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theHostWindowKeepsItsNativeWindow();
    void eventsOfAPage();
    void pageFilesThatCannotBeShown_data();
    void pageFilesThatCannotBeShown();
    void hostilePageStaysInert();
    void followedLinkGoesToTheWindow();
    void focusGoesToThePage();

private:
    // Shows the page file through the surface; true once it has loaded.
    bool showPage(const QString& path);
    QString text();

    PageViewModule* m_module = nullptr;
    QTemporaryDir m_folder;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_host = nullptr;
    std::unique_ptr<PageSurface> m_surface;
    QList<bool> m_loads;
    QStringList m_titles;
    QList<QUrl> m_urls;
    QStringList m_links;
};

void TestEnginePageSurface::initTestCase() {
    ProvideEngineShareContext();
    QPluginLoader loader(QStringLiteral(VELMORA_PAGE_VIEW_MODULE));
    m_module = qobject_cast<PageViewModule*>(loader.instance());
    QVERIFY2(m_module, qPrintable(loader.errorString()));
}

void TestEnginePageSurface::init() {
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->addWidget(new QWidget);
    m_host = new QWidget;
    new QVBoxLayout(m_host);
    layout->addWidget(m_host);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_loads.clear();
    m_titles.clear();
    m_urls.clear();
    m_links.clear();
    PageSurfaceEvents events;
    events.loaded = [this](bool ok) { m_loads << ok; };
    events.titleChanged = [this](const QString& title) { m_titles << title; };
    events.urlChanged = [this](const QUrl& url) { m_urls << url; };
    events.linkFollowed = [this](const QString& address) { m_links << address; };
    m_surface = m_module->createSurface(m_host, std::move(events));
}

void TestEnginePageSurface::cleanup() {
    m_surface.reset();
    m_window.reset();
}

bool TestEnginePageSurface::showPage(const QString& path) {
    const qsizetype before = m_loads.size();
    m_surface->showPageFile(path);
    return QTest::qWaitFor([&] { return m_loads.size() > before; }, 20000) && m_loads.last();
}

QString TestEnginePageSurface::text() {
    auto result = std::make_shared<std::optional<QString>>();
    m_surface->readText([result](const QString& shown) { *result = shown; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000))
        return QStringLiteral("(no text within 10 s)");
    return **result;
}

// The engine draws through GL; had its view been put in the window itself, the window's native window would
// be destroyed and made anew, with a new id, when the engine's drawing child arrived.
void TestEnginePageSurface::theHostWindowKeepsItsNativeWindow() {
    const WId before = m_window->winId();
    const QWindow* handle = m_window->windowHandle();
    QVERIFY(showPage(writeGbkPage(m_folder, "1.htm", QStringLiteral("<p>梦见蛇</p>"))));
    QTest::qWait(200);
    QCOMPARE(m_window->windowHandle(), handle);
    QCOMPARE(m_window->winId(), before);
}

void TestEnginePageSurface::eventsOfAPage() {
    m_surface->showHtml(
        QStringLiteral("<head><title>说明</title><body>我们会定期对软件和数据库进行更新</body>"));
    QTRY_COMPARE_WITH_TIMEOUT(m_loads, QList<bool>{true}, 20000);
    QCOMPARE(m_surface->title(), QStringLiteral("说明"));
    QVERIFY(m_titles.contains(QStringLiteral("说明")));
    QVERIFY(text().contains(QStringLiteral("定期")));

    // Short GBK pages are where the engine's own guess of the encoding goes wrong.
    const QString page =
        writeGbkPage(m_folder, "7.htm", QStringLiteral("<title>梦见蛇</title><p>梦见蛇，主财。</p>"));
    QVERIFY(showPage(page));
    QCOMPARE(m_surface->title(), QStringLiteral("梦见蛇"));
    QCOMPARE(m_surface->url().path(), page);
    QCOMPARE(m_urls.last(), m_surface->url());
    QCOMPARE(text().trimmed(), QStringLiteral("梦见蛇，主财。"));
}

void TestEnginePageSurface::pageFilesThatCannotBeShown_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("no-such-page.htm");
    QTest::newRow("not an article page") << QStringLiteral("page.html");
}

void TestEnginePageSurface::pageFilesThatCannotBeShown() {
    QFETCH(QString, name);
    if (name.endsWith(QLatin1String(".html")))
        writeGbkPage(m_folder, name, QStringLiteral("<p>secret</p>"));
    QVERIFY(!showPage(m_folder.filePath(name)));
    QVERIFY(!text().contains(QStringLiteral("secret")));
}

// A page from a database file replaced by someone hostile: its script does not run and it fetches nothing,
// from the network or from other files.
void TestEnginePageSurface::hostilePageStaysInert() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    QVERIFY(showPage(writeGbkPage(
        m_folder, "1.htm",
        QStringLiteral("<title>标题</title><p id=x>quiet</p><script>document.title='ran';"
                       "document.getElementById('x').textContent='ran';location='%1s'</script>"
                       "<img src='%1i.png'><img src='file:///etc/hostname' onerror=\"document.title='ran'\">")
            .arg(remote))));
    QTest::qWait(500);
    QCOMPARE(text().trimmed(), QStringLiteral("quiet"));
    QCOMPARE(m_surface->title(), QStringLiteral("标题"));
    QCOMPARE(m_surface->url().scheme(), QStringLiteral("lunaveil-page"));
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(200));
    QVERIFY(m_links.isEmpty());
}

// A link the user follows is told to the window, for web addresses only; the page stays.
void TestEnginePageSurface::followedLinkGoesToTheWindow() {
    const QString page = writeGbkPage(
        m_folder, "1.htm",
        QStringLiteral(
            "<body style='margin:0'><a target='_blank' href='https://www.quorrin.example/x?title=a' "
            "style='display:block;height:200px'>link</a>"
            "<a href='file:///etc/passwd' style='display:block;height:100px'>file</a></body>"));
    QVERIFY(showPage(page));
    // The engine draws into a Qt Quick widget of its own window.
    const auto click = [this](QPoint at) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->isVisible() && widget->inherits("QQuickWidget") && widget->window() != m_window.get())
                QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        }
    };
    click(QPoint(50, 50));
    QTRY_COMPARE_WITH_TIMEOUT(m_links, QStringList{"https://www.quorrin.example/x?title=a"}, 10000);
    click(QPoint(50, 250));
    QTest::qWait(500);
    QCOMPARE(m_links.size(), 1);
    QCOMPARE(m_surface->url().path(), page);
}

void TestEnginePageSurface::focusGoesToThePage() {
    QVERIFY(showPage(writeGbkPage(m_folder, "1.htm", QStringLiteral("<p>梦见蛇</p>"))));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_VERIFY(!m_surface->hasFocus());
    m_surface->takeFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_surface->hasFocus(), 5000);
    // A page loaded later swaps what the engine draws into; the focus stays with the page.
    QVERIFY(showPage(writeGbkPage(m_folder, "2.htm", QStringLiteral("<p>梦见水</p>"))));
    QTest::qWait(200);
    QVERIFY(m_surface->hasFocus());
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TestEnginePageSurface test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EnginePageSurface.moc"
