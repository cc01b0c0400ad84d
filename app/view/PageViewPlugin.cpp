// The page view module: the fenced QWebEngineView of WebView.h behind the PageSurface interface, built as a
// library that the program loads once its window is up.

#include "PageViewModule.h"
#include "WebView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <utility>

namespace {

// The engine draws through Qt Quick into GL surfaces, and a Qt window that gains such a child after its
// native window exists has that window destroyed and made anew with a GL surface: for the program's window,
// an unmap and a map of the whole window at every start. So the engine's view lives in a window of its own,
// made with that surface from the first, whose native window is embedded in the host as a child window. The
// program's window keeps its one native window and its plain drawing, and the engine's swaps of the child it
// draws into stay inside this window.
class EnginePageSurface : public QObject, public PageSurface {
public:
    EnginePageSurface(QWidget* host, PageSurfaceEvents events) : m_events(std::move(events)) {
        m_window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(m_window);
        layout->addWidget(m_view);
        // The engine draws into Qt Quick widgets; a hidden one tells Qt, before the native window is made,
        // what surface they need here (GL where the platform has it).
        (new QQuickWidget(m_window))->hide();
        m_window->setFocusProxy(m_view);
        m_window->setAccessibleName(host->accessibleName());
        m_view->setAccessibleName(host->accessibleName());

        FenceWebView(m_view, [this](const QString& address) {
            if (m_events.linkFollowed)
                m_events.linkFollowed(address);
        });
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (m_events.loaded)
                m_events.loaded(ok);
        });
        connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString& title) {
            if (m_events.titleChanged)
                m_events.titleChanged(title);
        });
        connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
            if (m_events.urlChanged)
                m_events.urlChanged(url);
        });
        m_view->installEventFilter(this);

        m_window->winId();
        m_container = QWidget::createWindowContainer(m_window->windowHandle(), host);
        m_container->setAccessibleName(host->accessibleName());
        m_container->setFocusPolicy(Qt::StrongFocus);
        m_container->installEventFilter(this);
        host->setFocusProxy(m_container);
        host->layout()->addWidget(m_container);
    }

    ~EnginePageSurface() override {
        // The window first: the container would delete its native window behind it.
        delete m_window;
        delete m_container;
    }

    void showHtml(const QString& html) override { m_view->setHtml(html); }
    void showPageFile(const QString& path) override { ShowArticlePage(m_view, path); }

    void takeFocus() override {
        m_view->setFocus(Qt::OtherFocusReason);
        m_container->setFocus(Qt::OtherFocusReason);
        if (QWindow* window = m_window->windowHandle(); window && window->isVisible())
            window->requestActivate();
    }

    bool hasFocus() const override {
        const QWindow* focus = QGuiApplication::focusWindow();
        return focus && focus == m_window->windowHandle();
    }

    QString title() const override { return m_view->title(); }
    QUrl url() const override { return m_view->url(); }

    void readText(std::function<void(const QString&)> done) const override {
        m_view->page()->toPlainText([done = std::move(done), alive = QPointer<const QObject>(this)](
                                        const QString& text) { done(alive ? text : QString()); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The container places the window; the widget in it must know its size, or it is never shown.
        if (watched == m_container && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            m_window->resize(m_container->size());
        // Loading a page may swap the view's child that it draws into; the new child takes the keyboard focus
        // in this window, so keys go on to the page.
        if (watched == m_view && event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, m_view, [view = m_view] { view->setFocus(Qt::OtherFocusReason); });
        return QObject::eventFilter(watched, event);
    }

private:
    PageSurfaceEvents m_events;
    QWidget* m_window = nullptr;
    QWebEngineView* m_view = nullptr;
    QWidget* m_container = nullptr;
};

} // namespace

class WebPageViewModule : public QObject, public PageViewModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PageViewModule_iid)
    Q_INTERFACES(PageViewModule)

public:
    WebPageViewModule() {
        // The engine draws through Qt Quick, which must use OpenGL here to share the program's GL contexts.
        // A program that links QtWebEngine gets this setting before its application object exists; this one
        // gets it before the first view.
        const auto api = QQuickWindow::graphicsApi();
        if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        RegisterArticlePageScheme();
    }

    std::unique_ptr<PageSurface> createSurface(QWidget* host, PageSurfaceEvents events) override {
        return std::make_unique<EnginePageSurface>(host, std::move(events));
    }
};

#include "PageViewPlugin.moc"
