/*
 * Keeps the replaceable handler in a function-local static; open calls it when set and otherwise
 * passes the address to QDesktopServices as a QUrl.
 */
#include "LinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

namespace LinkOpener {

void open(const QString& address) {
    if (handler())
        handler()(address);
    else
        QDesktopServices::openUrl(QUrl(address));
}

void setHandler(std::function<void(const QString&)> newHandler) {
    handler() = std::move(newHandler);
}

} // namespace LinkOpener
