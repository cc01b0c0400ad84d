#include "PageViewModule.h"

#include <QCoreApplication>

void PreparePageViewProcess() {
    // The engine draws in GL contexts that share their resources with the one the application object makes
    // under this attribute; set later, the context would not exist.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
