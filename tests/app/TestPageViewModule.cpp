// A page view module for the window's tests: the page surface interface without the web engine, so that the
// window's tests run in a process that, like the program, does not link QtWebEngine. Its surface is a
// focusable widget that keeps the text of what it was last asked to show (the HTML's text, or an article
// page file's text in the pages' encoding) and reports the load on the next turn of the event loop, as the
// engine's view does. Its property "shown" holds the HTML or the path it was last given. It runs no script
// and fetches nothing, so the fence is the engine's tests' business.

#include "ArticlePageFormat.h"
#include "PageViewModule.h"
#include "text/Gbk.h"

#include <QFile>
#include <QLayout>
#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <utility>

namespace {

class TestPageSurface : public PageSurface {
public:
    TestPageSurface(QWidget* host, PageSurfaceEvents events)
        : m_events(std::move(events)), m_widget(new QWidget(host)) {
        m_widget->setObjectName(QStringLiteral("testPageSurface"));
        m_widget->setFocusPolicy(Qt::StrongFocus);
        host->setFocusProxy(m_widget);
        host->layout()->addWidget(m_widget);
    }

    ~TestPageSurface() override { delete m_widget; }

    void showHtml(const QString& html) override {
        m_widget->setProperty("shown", html);
        show(html,
             QUrl(QStringLiteral("data:text/html,") + QString::fromLatin1(QUrl::toPercentEncoding(html))),
             true);
    }

    void showPageFile(const QString& path) override {
        m_widget->setProperty("shown", path);
        QUrl url;
        url.setScheme(QStringLiteral("lunaveil-page"));
        url.setPath(path);
        QFile file(path);
        if (!path.endsWith(QLatin1String(ArticlePageFormat::Suffix)) || !file.open(QIODevice::ReadOnly)) {
            show(QString(), url, false);
            return;
        }
        const QByteArray bytes = file.readAll();
        QString html;
        try {
            html = QString::fromStdString(gbk::toUtf8(bytes.toStdString()));
        } catch (const std::exception&) {
            html = QString::fromLatin1(bytes);
        }
        show(html, url, true);
    }

    void takeFocus() override { m_widget->setFocus(Qt::OtherFocusReason); }
    bool hasFocus() const override { return m_widget->hasFocus(); }
    QString title() const override { return m_title; }
    QUrl url() const override { return m_url; }

    void readText(std::function<void(const QString&)> done) const override {
        QTimer::singleShot(0, m_widget, [done = std::move(done), text = m_text] { done(text); });
    }

private:
    void show(const QString& html, const QUrl& url, bool ok) {
        QTextDocument document;
        document.setHtml(html);
        m_text = document.toPlainText();
        const QString title = document.metaInformation(QTextDocument::DocumentTitle);
        const bool newTitle = title != m_title;
        const bool newUrl = url != m_url;
        m_title = title;
        m_url = url;
        QTimer::singleShot(0, m_widget, [this, newTitle, newUrl, ok] {
            if (newUrl && m_events.urlChanged)
                m_events.urlChanged(m_url);
            if (newTitle && m_events.titleChanged)
                m_events.titleChanged(m_title);
            if (m_events.loaded)
                m_events.loaded(ok);
        });
    }

    PageSurfaceEvents m_events;
    QWidget* m_widget;
    QString m_text;
    QString m_title;
    QUrl m_url;
};

} // namespace

class TestPageViewModule : public QObject, public PageViewModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PageViewModule_iid)
    Q_INTERFACES(PageViewModule)

public:
    std::unique_ptr<PageSurface> createSurface(QWidget* host, PageSurfaceEvents events) override {
        return std::make_unique<TestPageSurface>(host, std::move(events));
    }
};

#include "TestPageViewModule.moc"
