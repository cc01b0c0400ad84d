// The window on a screen scaled 2x: it keeps its design in logical pixels, which the screen doubles, and the
// banner comes from its larger copy.

#include "WindowFixture.h"

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void windowScalesAsAWhole();
};

void TestScaling::windowScalesAsAWhole() {
    QTemporaryDir folder;
    BoxRecorder boxes;
    auto form = startWindow(folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->devicePixelRatioF(), 2.0);
    QCOMPARE(form->size(), QSize(919, 677));
    QCOMPARE(form->grab().size(), QSize(1838, 1354));
    QCOMPARE(form->font().pixelSize(), 13);
    QCOMPARE(form->Image1->geometry(), QRect(0, 0, 919, 130));
    QCOMPARE(form->Image1->pixmap().size(), QSize(1838, 260));
    QCOMPARE(form->Image1->pixmap().devicePixelRatio(), 2.0);
    QVERIFY(boxes.boxes.isEmpty());
}

int main(int argc, char* argv[]) {
    // The scale is read when the application object is made.
    qputenv("QT_SCALE_FACTOR", "2");
    Application application(argv[0]);
    PrepareApplication();
    TestScaling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Scaling.moc"
