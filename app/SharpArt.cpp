/*
 * Picks the @2x copy of an image on scaled screens and fits it to the device pixels.
 */
#include "SharpArt.h"

#include <QFileInfo>

QPixmap SharpPixmap(const QString& path, const QSize& size, qreal devicePixelRatio) {
    if (devicePixelRatio <= 1.0)
        return QPixmap(path);
    const QFileInfo file(path);
    const QString larger =
        file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("@2x.") + file.suffix();
    QPixmap source(larger);
    if (source.isNull())
        source = QPixmap(path);
    if (source.isNull())
        return source;
    // At a ratio of 1.5, a size of 100×50 becomes 150×75 pixels.
    QPixmap fitted = source.scaled(size * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(devicePixelRatio);
    return fitted;
}
