#pragma once

#include "ClickTracker.h"

#include <QLabel>

// A label that reports a left click (press and release over it), for the link labels and the banner. Screen
// readers see it as a link named by its accessible name, or else its text, that they can press.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracker m_click;
};

// Lets screen readers see every ClickableLabel as a link. Call once, after the QApplication is made.
void InstallClickableLabelAccessibility();
