#pragma once

#include <QString>

// The host part of a site address: the address less its scheme and "://"; an address without a scheme is
// its own host.
inline QString hostOf(const char* address) {
    const QString text = QString::fromUtf8(address);
    const qsizetype separator = text.indexOf(QStringLiteral("://"));
    return separator < 0 ? text : text.mid(separator + 3);
}
