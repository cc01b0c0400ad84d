#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The art in resources/ comes drawn twice: as it stands and at twice the size, beside it as name@2x. For a
// screen scaled by `devicePixelRatio` (1.5, 2, ...) this returns the art at `size` logical pixels drawn from
// the larger copy and smoothly fitted to the screen's pixels, so that it stays sharp; at 1 it returns the art
// as it stands. A missing larger copy falls back to the art as it stands.
QPixmap SharpPixmap(const QString& path, const QSize& size, qreal devicePixelRatio);
