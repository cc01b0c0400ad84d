#include "PageViewModule.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// QtGui's setter of the process's shared GL context; QtGui exports it for QtWebEngine, which declares it the
// same way. There is no public setter: the public way is Qt::AA_ShareOpenGLContexts before the application
// object, which has QtGui load the GL driver and make the context before the window can show.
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

} // namespace

// Made as QtGui makes it under the attribute: with the default format, and set even when it fails to create.
void ProvideEngineShareContext() {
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
