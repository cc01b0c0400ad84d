#include "DeferredWebView.h"

#include "PageView.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

DeferredWebView::DeferredWebView(PageView* view, QWidget* trigger, QObject* parent)
    : QObject(parent), m_view(view), m_trigger(trigger) {
    m_trigger->installEventFilter(this);
    m_trigger->window()->installEventFilter(this);
}

bool DeferredWebView::eventFilter(QObject* watched, QEvent* event) {
    if (m_started)
        return QObject::eventFilter(watched, event);
    QWidget* window = m_trigger->window();
    if (watched == m_trigger && event->type() == QEvent::Paint && !m_listPainted) {
        m_listPainted = true;
        // Should the paint come some other way than through an exposure of the window.
        QTimer::singleShot(0, this, &DeferredWebView::start);
    } else if (watched == window && event->type() == QEvent::Show && window->windowHandle()) {
        window->windowHandle()->installEventFilter(this);
    } else if (watched == window->windowHandle() && event->type() == QEvent::Expose) {
        // The window paints what an exposure uncovers and puts it on the screen while it handles the event;
        // the engine starts right after that, before anything else queued (an activation, a key) is handled,
        // as the engine's start holds this thread for a while.
        static_cast<QObject*>(watched)->event(event);
        if (m_listPainted)
            start();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DeferredWebView::start() {
    if (m_started)
        return;
    m_started = true;
    m_trigger->removeEventFilter(this);
    m_trigger->window()->removeEventFilter(this);
    if (QWindow* handle = m_trigger->window()->windowHandle())
        handle->removeEventFilter(this);
    m_view->start();
}
