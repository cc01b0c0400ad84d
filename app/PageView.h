#pragma once

#include <QString>
#include <QWidget>

class PageViewModule;

// The place of the article view in the window. Starting the web engine costs more than everything else the
// window does before it appears, and what the user came for (the list and the search box) needs none of it;
// even linking QtWebEngine delays the start of the program. So the engine lives in a module of its own
// (PageViewModule.h), and this widget stays hidden and empty until start() loads the module, makes the fenced
// view inside it and shows it. Until then it keeps the last request: a page asked for before the view is
// ready is shown when it is, not lost.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // The module that start() loads: by default the one installed or built beside the program
    // (defaultModuleFile()).
    void setModuleFile(const QString& path) { m_moduleFile = path; }
    static QString defaultModuleFile();

    bool isReady() const { return m_ready; }
    // Loads the module, makes the view and hands it the pending request. A module that does not load leaves
    // a line saying so in the view's place, and the rest of the window works on. Does nothing the second
    // time.
    void start();
    // The engine's view (a QWebEngineView) once started; null before, or when the module did not load.
    QWidget* engineView() const { return m_view; }

    // Shows the HTML text, now or once the view is ready.
    void setHtml(const QString& html);
    // Shows the GBK page file at `path`, now or once the view is ready.
    void showPage(const QString& path);
    // Gives the view the keyboard focus, now or once the view is ready.
    void focusView();

signals:
    void ready();
    // The engine's view has a new child to draw into, which takes its place in the tab order.
    void surfaceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Request { None, Html, Page };
    PageViewModule* loadModule();
    void showProblem(const QString& problem);
    void keepFocusOnTheView();
    void apply();

    QString m_moduleFile;
    PageViewModule* m_module = nullptr;
    QWidget* m_view = nullptr;
    bool m_ready = false;
    bool m_focusWanted = false;
    Request m_request = Request::None;
    QString m_text;
};
