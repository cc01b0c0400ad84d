#pragma once

#include <QObject>

class PageView;
class QWidget;

// Starts the page view (PageView.h) right after the first paint of the list is on the screen: the window
// comes up and shows the list without the web engine, which starts then. Holds nothing once it has started
// the view.
class PageViewStarter : public QObject {
    Q_OBJECT
public:
    // Starts `view` once the first paint of `list` is on the screen.
    PageViewStarter(PageView* view, QWidget* list, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();

    PageView* m_view;
    QWidget* m_list;
    bool m_started = false;
    bool m_listPainted = false;
};
