#pragma once

#include <QApplication>
#include <exception>
#include <utility>

// The application object. The program takes no arguments: Qt and QtWebEngine see the program's name alone, so
// whatever is typed after it (Qt's -platform or -stylesheet, QtWebEngine's --webEngineArgs switches) changes
// nothing. An exception that leaves an event handler is shown by the default error display and the program
// goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    explicit Application(char* programName);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Everything the process sets up before the window exists and that tests need as well: the application title
// "Lunaveil", the application icon, the skin's resources, the substitute faces for "宋体" and how screen
// readers see the link labels. Call it once, right after the QApplication is made.
void PrepareApplication();

// The default error display: the exception's text in a message box titled with the application title.
void ShowDefaultError(const std::exception& error);
void ShowDefaultError();

// Runs handler; an exception leaving it goes to the default error display and does not go further.
template <typename Handler> void RunHandler(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowDefaultError(error);
    } catch (...) {
        ShowDefaultError();
    }
}
