#pragma once

// Shared by the window's tests: a message-box recorder that answers every box, and a window started in a
// folder of its own (the folder plays the executable folder: data.mdb and Temp/ live there).

#include "Application.h"
#include "MessageBox.h"
#include "PageView.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

// Records the caption and text of every message box and closes it the way `close` says (OK by default).
class BoxRecorder {
public:
    struct Box {
        QString title;
        QString text;
    };
    enum class CloseBy { OkButton, EscapeKey, EnterKey, WindowClose };

    explicit BoxRecorder(CloseBy close = CloseBy::OkButton) : m_close(close) {
        MessageBox::setAnswerer([this](QMessageBox* box) {
            boxes.append({box->windowTitle(), box->text()});
            switch (m_close) {
            case CloseBy::OkButton:
                box->button(QMessageBox::Ok)->click();
                break;
            case CloseBy::EscapeKey:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case CloseBy::EnterKey:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case CloseBy::WindowClose:
                box->close();
                break;
            }
            closedByAnswer = closedByAnswer && !box->isVisible();
        });
    }
    ~BoxRecorder() { MessageBox::setAnswerer({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QStringList texts() const {
        QStringList all;
        for (const Box& box : boxes)
            all.append(box.text);
        return all;
    }

    QList<Box> boxes;
    // False when a box stayed open after the answer (the funnel then had to close it).
    bool closedByAnswer = true;

private:
    CloseBy m_close;
};

// The recovery message as the box shows it (the funnel turns its CR LF into a line break).
inline const QString RecoveryText = QStringLiteral("程序发生未知错误(请确认数据库的完整性),请联系客服！\n"
                                                   "系统将自行恢复原始数据库,请重新运行程序.");

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The text the page view shows, as its page gives it; empty before the view has started, or when the page
// does not answer within 10 seconds.
inline QString plainText(PageView* view) {
    auto text = std::make_shared<std::optional<QString>>();
    view->readText([text](const QString& result) { *text = result; });
    for (int waited = 0; !*text && waited < 10000; waited += 20)
        QTest::qWait(20);
    return text->value_or(QString());
}

// What the window last handed the tests' page view module to show: the HTML text, or the page file's path.
inline QString shownHtml(TForm1& form) {
    const QWidget* surface = form.WebBrowser1->findChild<QWidget*>(QStringLiteral("testPageSurface"));
    return surface ? surface->property("shown").toString() : QString();
}

// The database the build ships, as the embedded copy was made from it.
inline QString shippedDatabase() {
    return QStringLiteral(VELMORA_DATA_MDB_PATH);
}

inline std::unique_ptr<TForm1> startWindow(const QString& folder) {
    return std::make_unique<TForm1>(folder);
}

// What the window needs right after the application object exists, as the program does it; its page view
// loads the tests' module, which stands in for the web engine.
#define VELMORA_WINDOW_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char* argv[]) {                                                                       \
        Application application(argv[0]);                                                                    \
        PrepareApplication();                                                                                \
        PageView::setDefaultModuleFile(QStringLiteral(VELMORA_TEST_PAGE_VIEW_MODULE));                       \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
