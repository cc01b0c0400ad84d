// The window moved between two screens of different scales: the banner is fitted again to the pixels of the
// screen it is on.

#include "WindowFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWindow>

class TestScreenScale : public QObject {
    Q_OBJECT

private slots:
    void bannerFollowsTheScreen();
};

void TestScreenScale::bannerFollowsTheScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    const struct {
        int screen;
        qreal ratio;
        QSize pixels;
    } moves[] = {
        {0, 1.0, {919, 130}},
        {1, 2.0, {1838, 260}},
        {0, 1.0, {919, 130}},
    };
    for (const auto& move : moves) {
        form->windowHandle()->setScreen(screens[move.screen]);
        QTRY_COMPARE(form->devicePixelRatioF(), move.ratio);
        QTRY_COMPARE(form->Image1->pixmap().devicePixelRatio(), move.ratio);
        QCOMPARE(form->Image1->pixmap().size(), move.pixels);
        QCOMPARE(form->Image1->geometry(), QRect(0, 0, 919, 130));
    }
    QVERIFY(boxes.boxes.isEmpty());
}

int main(int argc, char* argv[]) {
    // Two offscreen screens side by side, the second scaled 2x; the platform reads them when the application
    // object is made.
    QTemporaryDir config;
    const QString configFile = config.filePath(QStringLiteral("screens.json"));
    QJsonArray screens;
    screens.append(
        QJsonObject{{"name", "plain"}, {"x", 0}, {"y", 0}, {"width", 1280}, {"height", 1024}, {"dpr", 1}});
    screens.append(QJsonObject{
        {"name", "scaled"}, {"x", 1280}, {"y", 0}, {"width", 2560}, {"height", 2048}, {"dpr", 2}});
    if (!writeAll(configFile, QJsonDocument(QJsonObject{{"screens", screens}}).toJson()))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configFile));
    Application application(argv[0]);
    PrepareApplication();
    PageView::setDefaultModuleFile(QStringLiteral(VELMORA_TEST_PAGE_VIEW_MODULE));
    TestScreenScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ScreenScale.moc"
