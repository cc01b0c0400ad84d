// The page view module: the fenced QWebEngineView of WebView.h behind the PageViewModule interface, built as
// a library that the program loads once its window is up.

#include "PageViewModule.h"
#include "WebView.h"

#include <QObject>
#include <QQuickWindow>
#include <QWebEngineView>
#include <utility>

namespace {

QWebEngineView* engineView(QWidget* view) {
    return static_cast<QWebEngineView*>(view);
}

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

    QWidget* createView(QWidget* parent, std::function<void(const QString&)> openLink) override {
        auto* view = new QWebEngineView(parent);
        FenceWebView(view, std::move(openLink));
        return view;
    }

    void setHtml(QWidget* view, const QString& html) override { engineView(view)->setHtml(html); }

    void showPage(QWidget* view, const QString& path) override { ShowArticlePage(engineView(view), path); }
};

#include "PageViewPlugin.moc"
