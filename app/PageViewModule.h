#pragma once

#include <QString>
#include <QWidget>
#include <QtPlugin>
#include <functional>

// What the page view module (app/view) gives the window. The module holds everything that needs QtWebEngine,
// so the program loads that library only when the view is about to start (PageView) and not before its window
// is up. The views it makes are QWebEngineViews; the window sees them as widgets.
class PageViewModule {
public:
    virtual ~PageViewModule() = default;

    // Makes a fenced page view, a child of `parent`. Links the user follows in it go to `openLink`.
    virtual QWidget* createView(QWidget* parent, std::function<void(const QString&)> openLink) = 0;
    // Shows the HTML text in `view`, a view this module made.
    virtual void setHtml(QWidget* view, const QString& html) = 0;
    // Shows the GBK page file at `path` in `view`, a view this module made.
    virtual void showPage(QWidget* view, const QString& path) = 0;
};

#define PageViewModule_iid "example.lunaveil.PageViewModule/1"
Q_DECLARE_INTERFACE(PageViewModule, PageViewModule_iid)
