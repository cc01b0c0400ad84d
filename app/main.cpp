#include "Application.h"
#include "Unit1.h"
#include "WebView.h"

int main(int argc, char* argv[]) {
    char fallbackName[] = "lunaveil";
    // What QtWebEngine needs before the application object exists: shared GL contexts and the article pages'
    // scheme.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterArticlePageScheme();
    Application application(argc > 0 && argv[0] ? argv[0] : fallbackName);
    PrepareApplication();
    TForm1 Form1(QCoreApplication::applicationDirPath());
    Form1.show();
    return Application::exec();
}
