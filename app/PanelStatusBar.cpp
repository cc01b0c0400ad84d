/*
 * Builds the status bar's panels as sunken plain-text labels and places them side by side, placing
 * them again on every resize. Each panel's screen-reader name is kept in m_names, at the same
 * index as its label, and is joined with the panel's text whenever either one changes. On a font
 * or theme change the panels take the tooltip font again.
 */
#include "PanelStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QToolTip>

namespace {
// Holds the widths of every panel but the last, which takes whatever width is left.
constexpr int PanelWidths[PanelStatusBar::PanelCount - 1] = {400, 350};
}

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < PanelCount; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setIndent(2);
        panel->setForegroundRole(QPalette::ButtonText);
        m_panels.append(panel);
        m_names.append(QString());
    }
    followSystemFont();
    placePanels();
}

QString PanelStatusBar::panelText(int panel) const {
    // QList::value gives nullptr for an index out of range, so an out-of-range panel reads as
    // empty text.
    return m_panels.value(panel) ? m_panels[panel]->text() : QString();
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    // A panel index out of range is ignored.
    if (QLabel* label = m_panels.value(panel)) {
        label->setText(text);
        nameForScreenReaders(panel);
    }
}

void PanelStatusBar::setPanelName(int panel, const QString& name) {
    if (panel < 0 || panel >= PanelCount)
        return;
    m_names[panel] = name;
    nameForScreenReaders(panel);
}

void PanelStatusBar::nameForScreenReaders(int panel) {
    // A panel with no name keeps its accessible name unchanged. Callers must pass a valid index.
    if (!m_names[panel].isEmpty())
        m_panels[panel]->setAccessibleName(m_names[panel] + QStringLiteral("：") + m_panels[panel]->text());
}

QRect PanelStatusBar::panelGeometry(int panel) const {
    return m_panels.value(panel) ? m_panels[panel]->geometry() : QRect();
}

bool PanelStatusBar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
    case QEvent::FontChange:
    case QEvent::ThemeChange:
        followSystemFont();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PanelStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanels();
}

void PanelStatusBar::placePanels() {
    int left = 0;
    for (int i = 0; i < PanelCount; ++i) {
        // In a bar 919 pixels wide, the last panel starts at 750 and is 169 wide. A bar narrower
        // than 750 leaves the last panel 0 wide.
        const int width = i < PanelCount - 1 ? PanelWidths[i] : qMax(0, this->width() - left);
        m_panels[i]->setGeometry(left, 0, width, height());
        left += width;
    }
}

void PanelStatusBar::followSystemFont() {
    const QFont tooltipFont = QToolTip::font();
    for (QLabel* panel : m_panels) {
        if (panel->font() != tooltipFont)
            panel->setFont(tooltipFont);
    }
}
