#include "PageView.h"

#include "LinkOpener.h"
#include "PageViewModule.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

// QtGui's setter of the process's shared GL context; QtGui exports it for QtWebEngine, which declares it the
// same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

QOpenGLContext* ownShareContext = nullptr;

void dropShareContext() {
    if (QOpenGLContext::globalShareContext() == ownShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete ownShareContext;
    ownShareContext = nullptr;
}

// QtWebEngine draws in GL contexts that share their resources with the window's. A program that links it
// gets the shared context made when its application object is made; this one loads QtWebEngine later, so it
// makes the context here, just before, as QtWebEngine would have: with the default format, and set even when
// it fails to create.
void provideShareContext() {
    if (QOpenGLContext::globalShareContext())
        return;
    ownShareContext = new QOpenGLContext;
    ownShareContext->setFormat(QSurfaceFormat::defaultFormat());
    ownShareContext->create();
    qt_gl_set_global_share_context(ownShareContext);
    qAddPostRoutine(dropShareContext);
    // Qt's GL widgets share with that context only under this attribute.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

PageView::PageView(QWidget* parent) : QWidget(parent), m_moduleFile(defaultModuleFile()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

QString PageView::defaultModuleFile() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" VELMORA_PAGE_VIEW_MODULE_FROM_PROGRAM));
}

void PageView::start() {
    if (m_ready)
        return;
    m_ready = true;
    m_module = loadModule();
    if (m_module) {
        m_view = m_module->createView(this, &LinkOpener::open);
        m_view->setAccessibleName(accessibleName());
        layout()->addWidget(m_view);
        setFocusProxy(m_view);
        m_view->installEventFilter(this);
        keepFocusOnTheView();
    }
    show();
    apply();
    if (m_focusWanted && m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    m_focusWanted = false;
    emit ready();
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::ChildAdded)
        emit surfaceChanged();
    return QWidget::eventFilter(watched, event);
}

// Loading a page swaps the view's child that it draws into and hides the old one, which would hand the focus
// on to the next control in the window; the focus that a click gave the view stays with the view.
// The connection lives with the engine's view and touches nothing else, as focus changes go on while this
// widget is being destroyed.
void PageView::keepFocusOnTheView() {
    QWidget* view = m_view;
    connect(qApp, &QApplication::focusChanged, view, [view](QWidget* old, QWidget*) {
        if (old && old->parentWidget() == view && old->isHidden())
            QTimer::singleShot(0, view, [view] { view->setFocus(Qt::OtherFocusReason); });
    });
}

PageViewModule* PageView::loadModule() {
    provideShareContext();
    QPluginLoader loader(m_moduleFile);
    QObject* instance = loader.instance();
    auto* module = qobject_cast<PageViewModule*>(instance);
    if (!module) {
        const QString reason = m_moduleFile + QStringLiteral(": ") +
                               (instance ? QStringLiteral("not a page view module") : loader.errorString());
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
    if (m_ready)
        apply();
}

void PageView::showPage(const QString& path) {
    m_request = Request::Page;
    m_text = path;
    if (m_ready)
        apply();
}

void PageView::focusView() {
    if (!m_ready)
        m_focusWanted = true;
    else if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

void PageView::apply() {
    if (m_view) {
        switch (m_request) {
        case Request::Html:
            m_module->setHtml(m_view, m_text);
            break;
        case Request::Page:
            m_module->showPage(m_view, m_text);
            break;
        case Request::None:
            break;
        }
    }
    m_request = Request::None;
    m_text.clear();
}
