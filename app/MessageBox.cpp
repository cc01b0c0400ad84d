/*
 * Runs each box as a local modal QMessageBox through exec; when an answerer is set, a zero-delay
 * timer hands it the box once the box's event loop is running.
 */
#include "MessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
std::function<void(QMessageBox*)>& answerer() {
    static std::function<void(QMessageBox*)> instance;
    return instance;
}
} // namespace

void MessageBox::show(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (answerer()) {
        // The guard turns null if the answerer destroyed the box, so neither later step touches a
        // deleted box.
        QPointer<QMessageBox> guard(&box);
        QTimer::singleShot(0, &box, [guard] {
            if (guard)
                answerer()(guard.data());
            if (guard && guard->isVisible())
                guard->done(QMessageBox::Ok);
        });
    }
    box.exec();
}

void MessageBox::setAnswerer(std::function<void(QMessageBox*)> handler) {
    answerer() = std::move(handler);
}
