#pragma once

#include "ClickTracker.h"

#include <QLineEdit>

// A one-line edit that reports single clicks (press and release over it) and double clicks, as the keyword
// edit needs. A double click reports the click of its first press as well, as a desktop edit does.
class ClickableLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ClickTracker m_click;
};
