/*
 * Starts the application, picks the data folders, creates them, and shows the main window until
 * the event loop ends.
 */
#include "Application.h"
#include "Folders.h"
#include "Unit1.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    char fallbackName[] = "lunaveil";
    Application application(argc > 0 && argv[0] ? argv[0] : fallbackName);
    PrepareApplication();
    const Folders folders = ChooseFolders(QCoreApplication::applicationDirPath());
    // A folder problem ends the program before any window is made.
    if (!folders.problem.isEmpty()) {
        std::fprintf(stderr, "lunaveil: %s\n", qPrintable(folders.problem));
        return 1;
    }
    folders.create();
    TForm1 Form1(folders);
    Form1.show();
    return Application::exec();
}
