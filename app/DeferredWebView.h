#pragma once

#include <QObject>

class PageView;
class QWidget;

// Starts the article view once the list has painted for the first time: the window comes up and shows the
// list without the web engine, which starts right after (PageView.h).
class DeferredWebView : public QObject {
    Q_OBJECT
public:
    // Starts `view` once the first paint of `trigger` is on the screen.
    DeferredWebView(PageView* view, QWidget* trigger, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();

    PageView* m_view;
    QWidget* m_trigger;
    bool m_started = false;
    bool m_listPainted = false;
};
