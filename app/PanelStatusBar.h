#pragma once

#include <QList>
#include <QWidget>

class QLabel;

// The window's status bar: three text panels side by side from the left edge, 400 and 350 pixels wide, the
// last one reaching to the right end. It writes in the system's tooltip font rather than the window's font,
// and follows a change of that font while the window is open.
class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit PanelStatusBar(QWidget* parent = nullptr);

    static constexpr int PanelCount = 3;
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // What a panel holds, for screen readers: a panel reads as "name：text".
    void setPanelName(int panel, const QString& name);
    QRect panelGeometry(int panel) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanels();
    void followSystemFont();
    void nameForScreenReaders(int panel);

    QList<QLabel*> m_panels;
    QStringList m_names;
};
