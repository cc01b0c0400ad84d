/*
 * Feeds presses and releases to a ClickTracker for single clicks, and reports a left double click
 * only after the base edit has handled it.
 */
#include "ClickableLineEdit.h"

#include <QMouseEvent>

void ClickableLineEdit::mousePressEvent(QMouseEvent* event) {
    m_click.pressed(event);
    QLineEdit::mousePressEvent(event);
}

void ClickableLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_click.released(this, event);
    QLineEdit::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void ClickableLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}
