#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
    // QtWebEngine shares its GL contexts with the widgets; this must be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application application(argc, argv);
    PrepareApplication();
    TForm1 Form1(QCoreApplication::applicationDirPath());
    Form1.show();
    return Application::exec();
}
