#include "WebView.h"

#include "ArticlePageFormat.h"

#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <utility>

namespace {

constexpr char PageScheme[] = "lunaveil-page";

using LinkHandler = std::function<void(const QString&)>;

bool isWebAddress(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

// Serves an article page file as HTML in the pages' encoding.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        auto* file = new QFile(path, job);
        if (!path.endsWith(QLatin1String(ArticlePageFormat::Suffix)) || !file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(QByteArray("text/html;charset=") + ArticlePageFormat::Encoding, file);
    }
};

// Lets a page load itself and nothing else: no remote image, frame or style sheet and no local file is
// fetched.
class RequestFence : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        const bool ownPage =
            scheme == PageScheme && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        if (!ownPage && scheme != "data" && scheme != "about")
            info.block(true);
    }
};

// Catches the address of a link that asks for a new window and hands it to the user's browser; the page
// itself is never shown and deletes itself.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, const LinkHandler& openLink, QObject* parent)
        : QWebEnginePage(profile, parent), m_openLink(openLink) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (isWebAddress(url))
            m_openLink(url.toString());
        deleteLater();
        return false;
    }

private:
    LinkHandler m_openLink;
};

class FencedPage : public QWebEnginePage {
public:
    FencedPage(QWebEngineProfile* profile, LinkHandler openLink, QObject* parent)
        : QWebEnginePage(profile, parent), m_openLink(std::move(openLink)) {
        auto* s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    }

protected:
    // Only the program chooses what the view shows. A link followed inside the view goes to the user's
    // browser; a page's own attempts to move on (a refresh header, a form) are refused.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked) {
            if (isWebAddress(url))
                m_openLink(url.toString());
            return false;
        }
        return isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeReload);
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new NewWindowCatcher(profile(), m_openLink, this);
    }

private:
    LinkHandler m_openLink;
};

} // namespace

void RegisterArticlePageScheme() {
    if (QWebEngineUrlScheme::schemeByName(PageScheme).name() == PageScheme)
        return;
    QWebEngineUrlScheme scheme(PageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void FenceWebView(QWebEngineView* view, std::function<void(const QString&)> openLink) {
    auto* profile = QWebEngineProfile::defaultProfile();
    if (!profile->urlSchemeHandler(PageScheme)) {
        profile->installUrlSchemeHandler(PageScheme, new PageSchemeHandler(profile));
        profile->setUrlRequestInterceptor(new RequestFence(profile));
    }
    view->setPage(new FencedPage(profile, std::move(openLink), view));
}

void ShowArticlePage(QWebEngineView* view, const QString& path) {
    QUrl url;
    url.setScheme(PageScheme);
    url.setPath(path);
    view->setUrl(url);
}
