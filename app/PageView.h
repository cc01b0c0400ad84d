#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class PageSurface;
class PageViewModule;

// The place of the article view in the window. Starting the web engine costs more than everything else the
// window does before it appears, and what the user came for (the list and the search box) needs none of it;
// even linking QtWebEngine delays the start of the program. So the engine lives in a module of its own
// (view/PageViewModule.h), and this widget stays hidden and empty until start() loads the module, has it make
// its page surface here and shows it. Until then it keeps the last request: a page asked for before the start
// is shown once the surface is there, not lost.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // The module that start() loads: by default the one installed or built beside the program
    // (defaultModuleFile()), or the one setDefaultModuleFile() named for every view made after it.
    void setModuleFile(const QString& path) { m_moduleFile = path; }
    static QString defaultModuleFile();
    static void setDefaultModuleFile(const QString& path);

    // Whether start() has run, whether or not the module loaded.
    bool isStarted() const { return m_started; }
    // Loads the module, makes the page surface and hands it the pending request. A module that does not load
    // leaves a line saying so in the view's place, and the rest of the window works on. Does nothing the
    // second time.
    void start();
    // Whether a page surface is there: the module loaded.
    bool hasSurface() const { return m_surface != nullptr; }

    // Shows the HTML text, now or once the surface is there.
    void setHtml(const QString& html);
    // Shows the article page file at `path`, now or once the surface is there.
    void showPage(const QString& path);
    // Gives the page the keyboard focus, now or once the surface is there.
    void focusView();

    // What the page shows, as the surface tells it; empty without a surface.
    bool pageHasFocus() const;
    QString title() const;
    QUrl url() const;
    // Hands the text the page shows to `done`, later; at once with an empty text without a surface.
    void readText(std::function<void(const QString& text)> done) const;

signals:
    void started();
    void loaded(bool ok);
    void titleChanged(const QString& title);
    void urlChanged(const QUrl& url);

private:
    enum class Request { None, Html, Page };
    PageViewModule* loadModule();
    void showProblem(const QString& problem);
    void apply();

    QString m_moduleFile;
    std::unique_ptr<PageSurface> m_surface;
    bool m_started = false;
    bool m_focusWanted = false;
    Request m_request = Request::None;
    QString m_text;
};
