#include "DeferredWebView.h"

#include "WebView.h"

#include <QEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

DeferredWebView::DeferredWebView(QWebEngineView* view, QWidget* trigger, QObject* parent)
    : QObject(parent), m_view(view), m_trigger(trigger) {
    // A shown view makes its page at once, and the page starts the engine.
    m_view->hide();
    m_trigger->installEventFilter(this);
    m_trigger->window()->installEventFilter(this);
}

bool DeferredWebView::eventFilter(QObject* watched, QEvent* event) {
    if (m_ready)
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
    if (m_ready)
        return;
    m_ready = true;
    m_trigger->removeEventFilter(this);
    m_trigger->window()->removeEventFilter(this);
    if (QWindow* handle = m_trigger->window()->windowHandle())
        handle->removeEventFilter(this);
    FenceWebView(m_view);
    m_view->show();
    apply();
    if (m_focusWanted)
        m_view->setFocus(Qt::OtherFocusReason);
    m_focusWanted = false;
    emit ready();
}

void DeferredWebView::setHtml(const QString& html) {
    m_request = Request::Html;
    m_text = html;
    if (m_ready)
        apply();
}

void DeferredWebView::showPage(const QString& path) {
    m_request = Request::Page;
    m_text = path;
    if (m_ready)
        apply();
}

void DeferredWebView::focusView() {
    if (m_ready)
        m_view->setFocus(Qt::OtherFocusReason);
    else
        m_focusWanted = true;
}

void DeferredWebView::apply() {
    switch (m_request) {
    case Request::Html:
        m_view->setHtml(m_text);
        break;
    case Request::Page:
        ShowArticlePage(m_view, m_text);
        break;
    case Request::None:
        break;
    }
    m_request = Request::None;
    m_text.clear();
}
