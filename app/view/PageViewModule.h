#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

// The boundary between the window and the page view module. The module holds everything that needs the web
// engine, so the program loads that library only once its window is up (PageView.h), and the window knows
// the engine only through these two classes. A test module with the same interface lets the window's tests
// run without the engine.

// What a page surface tells the window. Each is called on the GUI thread; any may be left empty.
struct PageSurfaceEvents {
    // A page finished loading; false when it could not be loaded.
    std::function<void(bool ok)> loaded;
    std::function<void(const QString& title)> titleChanged;
    std::function<void(const QUrl& url)> urlChanged;
    // The user followed a link to this web address (http or https only); the page itself stays.
    std::function<void(const QString& address)> linkFollowed;
};

// The place in the window where pages show. It fills the widget it was made in and draws there; nothing of
// the page runs script or fetches anything, and links the user follows are only reported.
class PageSurface {
public:
    virtual ~PageSurface() = default;

    // Shows the HTML text.
    virtual void showHtml(const QString& html) = 0;
    // Shows an article page file (ArticlePageFormat.h) at `path`. A file that cannot be read, or is no
    // article page, leaves an error page and reports a failed load.
    virtual void showPageFile(const QString& path) = 0;
    // Gives the keyboard focus to the page.
    virtual void takeFocus() = 0;
    // Whether the page has the keyboard focus.
    virtual bool hasFocus() const = 0;
    // The page's title and address, as the last events told them.
    virtual QString title() const = 0;
    virtual QUrl url() const = 0;
    // Hands the text the page shows to `done`, later; an empty text when the page cannot say.
    virtual void readText(std::function<void(const QString& text)> done) const = 0;
};

class PageViewModule {
public:
    virtual ~PageViewModule() = default;

    // Makes a surface inside `host`, which must have a layout: the surface adds its widget to it. The
    // surface must be destroyed before `host` is.
    virtual std::unique_ptr<PageSurface> createSurface(QWidget* host, PageSurfaceEvents events) = 0;
};

#define PageViewModule_iid "example.lunaveil.PageViewModule/2"
Q_DECLARE_INTERFACE(PageViewModule, PageViewModule_iid)

// Gives the process the GL context that the engine's drawing shares, as a program that links the engine gets
// it when its application object is made. Call once the application object exists, before the module is
// loaded; does nothing the second time. Made here and not by the application object, the context and the GL
// driver cost nothing until the view starts, after the window has shown its list.
void ProvideEngineShareContext();
