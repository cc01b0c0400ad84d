#include "Application.h"
#include "Unit1.h"
#include "WebView.h"

int main(int argc, char* argv[]) {
    // What QtWebEngine needs before the application object exists: shared GL contexts and the article pages'
    // scheme.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterArticlePageScheme();
    Application application(argc, argv);
    PrepareApplication();
    TForm1 Form1(QCoreApplication::applicationDirPath());
    Form1.show();
    return Application::exec();
}
