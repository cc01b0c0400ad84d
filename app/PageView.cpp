/*
 * Wraps a page surface made by a plugin module that is loaded only in start; before that, setHtml
 * and showPage only record the latest request and focusView only records the wish. start creates
 * the surface with callbacks that re-emit its events as this widget's signals, then replays what
 * was recorded. When the module fails to load, a label shows the reason and the queries answer
 * empty.
 */
#include "PageView.h"

#include "LinkOpener.h"
#include "PageViewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPluginLoader>
#include <QVBoxLayout>
#include <cstdio>

namespace {

QString& moduleFileForNewViews() {
    static QString file;
    return file;
}

} // namespace

PageView::PageView(QWidget* parent) : QWidget(parent), m_moduleFile(defaultModuleFile()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Hidden until start, so nothing of the view shows before the engine exists.
    hide();
}

// The surface draws in this widget and goes first.
PageView::~PageView() = default;

// An override set through setDefaultModuleFile wins; otherwise the module path is taken relative
// to the executable's folder and cleaned of any "." or ".." parts.
QString PageView::defaultModuleFile() {
    if (!moduleFileForNewViews().isEmpty())
        return moduleFileForNewViews();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" VELMORA_PAGE_VIEW_MODULE_FROM_PROGRAM));
}

void PageView::setDefaultModuleFile(const QString& path) {
    moduleFileForNewViews() = path;
}

void PageView::start() {
    if (m_started)
        return;
    m_started = true;
    // With no module there is no surface, yet the widget is still shown below so its problem label
    // appears.
    if (PageViewModule* module = loadModule()) {
        PageSurfaceEvents events;
        events.loaded = [this](bool ok) { emit loaded(ok); };
        events.titleChanged = [this](const QString& title) { emit titleChanged(title); };
        events.urlChanged = [this](const QUrl& url) { emit urlChanged(url); };
        events.linkFollowed = &LinkOpener::open;
        m_surface = module->createSurface(this, std::move(events));
    }
    show();
    // m_started is already true, so apply hands the last request recorded before start to the new
    // surface.
    apply();
    if (m_focusWanted && m_surface)
        m_surface->takeFocus();
    m_focusWanted = false;
    emit started();
}

PageViewModule* PageView::loadModule() {
    ProvideEngineShareContext();
    QPluginLoader loader(m_moduleFile);
    QObject* instance = loader.instance();
    auto* module = qobject_cast<PageViewModule*>(instance);
    if (!module) {
        const QString reason = m_moduleFile + QStringLiteral(": ") +
                               (instance ? QStringLiteral("not a page view module") : loader.errorString());
        // The reason goes both to standard error and into the view itself.
        std::fprintf(stderr, "lunaveil: the page view did not load: %s\n", qPrintable(reason));
        showProblem(QStringLiteral("无法显示解梦内容：页面组件未能载入。\n%1").arg(reason));
    }
    return module;
}

void PageView::showProblem(const QString& problem) {
    auto* label = new QLabel(problem, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout()->addWidget(label);
}

void PageView::setHtml(const QString& html) {
    m_request = Request::Html;
    m_text = html;
    if (m_started)
        apply();
}

void PageView::showPage(const QString& path) {
    m_request = Request::Page;
    m_text = path;
    if (m_started)
        apply();
}

void PageView::focusView() {
    if (!m_started)
        m_focusWanted = true;
    else if (m_surface)
        m_surface->takeFocus();
}

bool PageView::pageHasFocus() const {
    return m_surface && m_surface->hasFocus();
}

QString PageView::title() const {
    return m_surface ? m_surface->title() : QString();
}

QUrl PageView::url() const {
    return m_surface ? m_surface->url() : QUrl();
}

// Without a surface, done is called at once with an empty string.
void PageView::readText(std::function<void(const QString&)> done) const {
    if (m_surface)
        m_surface->readText(std::move(done));
    else
        done(QString());
}

void PageView::apply() {
    if (m_surface) {
        switch (m_request) {
        case Request::Html:
            m_surface->showHtml(m_text);
            break;
        case Request::Page:
            m_surface->showPageFile(m_text);
            break;
        case Request::None:
            break;
        }
    }
    // A request is dropped rather than kept when there is no surface to take it.
    m_request = Request::None;
    m_text.clear();
}
