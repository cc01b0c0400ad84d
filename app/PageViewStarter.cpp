#include "PageViewStarter.h"

#include "PageView.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

PageViewStarter::PageViewStarter(PageView* view, QWidget* list, QObject* parent)
    : QObject(parent), m_view(view), m_list(list) {
    m_list->installEventFilter(this);
    m_list->window()->installEventFilter(this);
}

bool PageViewStarter::eventFilter(QObject* watched, QEvent* event) {
    if (m_started)
        return QObject::eventFilter(watched, event);
    QWidget* window = m_list->window();
    if (watched == m_list && event->type() == QEvent::Paint && !m_listPainted) {
        m_listPainted = true;
        // Should the paint come some other way than through an exposure of the window.
        QTimer::singleShot(0, this, &PageViewStarter::start);
    } else if (watched == window && event->type() == QEvent::Show && window->windowHandle()) {
        window->windowHandle()->installEventFilter(this);
    } else if (watched == window->windowHandle() && event->type() == QEvent::Expose) {
        // The window paints what an exposure uncovers and puts it on the screen while it handles the event.
        // The event is handed on here, ahead of the filter's return, so that the view starts right after the
        // paint and before anything else queued (an activation, a key) is handled: the engine's start holds
        // this thread for a while.
        static_cast<QObject*>(watched)->event(event);
        if (m_listPainted)
            start();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void PageViewStarter::start() {
    if (m_started)
        return;
    m_started = true;
    m_list->removeEventFilter(this);
    m_list->window()->removeEventFilter(this);
    if (QWindow* handle = m_list->window()->windowHandle())
        handle->removeEventFilter(this);
    m_view->start();
}
