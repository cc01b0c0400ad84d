#include "Application.h"

#include "ClickableLabel.h"
#include "MessageBox.h"

#include <QFont>
#include <QIcon>

static void InitSkinResources() {
    // The resources live in a static library; this reference keeps them in the executable.
    Q_INIT_RESOURCE(lunaveil);
}

namespace {
// The argument list Qt starts with: the program's name alone. QApplication keeps a reference to both for its
// whole life, and a process has one application object.
int programArgc = 1;
char* programArgv[2] = {};

char** programNameOnly(char* programName) {
    programArgv[0] = programName;
    return programArgv;
}
} // namespace

Application::Application(char* programName) : QApplication(programArgc, programNameOnly(programName)) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void PrepareApplication() {
    InitSkinResources();
    // The application name, not the display name: a display name would be appended to every window title.
    QCoreApplication::setApplicationName(QStringLiteral("Lunaveil"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lunaveil"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lunaveil.png")));
    // fontconfig answers "宋体" and "SimSun" with a Latin face; name Ming faces that hold the CJK glyphs.
    const QStringList ming = {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), ming);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), ming);
    InstallClickableLabelAccessibility();
}

void ShowDefaultError(const std::exception& error) {
    MessageBox::show(QString::fromUtf8(error.what()));
}

void ShowDefaultError() {
    MessageBox::show(QStringLiteral("未知错误"));
}
