#pragma once

#include <QString>
#include <functional>

class QMessageBox;

// The one place every message box of the program goes through. A box is modal, has one OK button and carries
// the application title as its caption.
class MessageBox {
public:
    // Shows text and returns once the user has closed the box, however it was closed. A text with CR LF line
    // breaks shows them as line breaks.
    static void show(const QString& text);

    // For tests: the answerer is called with each box once it is on screen, and should close it (by any of
    // the ways a user could). A box it leaves open is closed right after it returns, so nothing waits for a
    // user. An empty answerer restores normal boxes.
    static void setAnswerer(std::function<void(QMessageBox*)> answerer);
};
