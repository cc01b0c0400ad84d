// The art on a scaled screen: which copy it comes from, and its size in the screen's pixels.

#include "Application.h"
#include "SharpArt.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks SharpPixmap, which takes an art path, a size in logical pixels and a device pixel ratio.
// Each test checks the pixmap's size in screen pixels, its ratio, that its logical size rounds
// back to the design size, and, where a row names one, which source image its pixels match. asArgb
// converts both sides to one format before comparing, so two loaded images with equal pixels but
// different formats still compare equal.
QImage asArgb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestSharpArt : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, before every other slot.
    void initTestCase() { PrepareApplication(); }
    void bannerAtEachScale_data();
    void bannerAtEachScale();
    void artWithoutALargerCopy();
    void missingArt();
};

// The screen size is the logical size times the ratio, rounded: 919 × 1.25 = 1148.75 gives 1149
// and 130 × 1.25 = 162.5 gives 163, while 1.5 gives 1378.5 and 195. An empty sameAs leaves the
// pixels unchecked.
void TestSharpArt::bannerAtEachScale_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QString>("sameAs");
    QTest::newRow("1x: the design's banner") << 1.0 << QSize(919, 130) << ":/banner.jpg";
    QTest::newRow("1.25x: from the larger copy") << 1.25 << QSize(1149, 163) << "";
    QTest::newRow("1.5x: from the larger copy") << 1.5 << QSize(1379, 195) << "";
    QTest::newRow("2x: the larger copy as it stands") << 2.0 << QSize(1838, 260) << ":/banner@2x.jpg";
    QTest::newRow("3x: the larger copy enlarged") << 3.0 << QSize(2757, 390) << "";
}

void TestSharpArt::bannerAtEachScale() {
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QFETCH(QString, sameAs);
    const QPixmap banner = SharpPixmap(QStringLiteral(":/banner.jpg"), QSize(919, 130), ratio);
    QCOMPARE(banner.size(), pixels);
    QCOMPARE(banner.devicePixelRatio(), ratio);
    // Whole screen pixels: a fraction of a logical pixel may be lost or gained.
    QCOMPARE(banner.deviceIndependentSize().toSize(), QSize(919, 130));
    if (!sameAs.isEmpty())
        QVERIFY(asArgb(banner) == asArgb(QPixmap(sameAs)));
}

// A lone 10×4 image at ratio 2 is enlarged to 20×8, and its far corner (19,7) is still red.
void TestSharpArt::artWithoutALargerCopy() {
    QTemporaryDir folder;
    QImage art(10, 4, QImage::Format_ARGB32);
    art.fill(Qt::red);
    QVERIFY(art.save(folder.filePath("only.png")));
    const QPixmap fitted = SharpPixmap(folder.filePath("only.png"), QSize(10, 4), 2.0);
    QCOMPARE(fitted.size(), QSize(20, 8));
    QCOMPARE(fitted.devicePixelRatio(), 2.0);
    QCOMPARE(asArgb(fitted).pixelColor(19, 7), QColor(Qt::red));
}

// A missing file gives a null pixmap both at 1x and at a ratio that would look for a larger copy.
void TestSharpArt::missingArt() {
    for (const qreal ratio : {1.0, 2.0})
        QVERIFY(SharpPixmap(QStringLiteral(":/no-such-art.png"), QSize(10, 10), ratio).isNull());
}

QTEST_MAIN(TestSharpArt)
#include "tst_SharpArt.moc"
