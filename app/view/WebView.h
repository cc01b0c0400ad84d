#pragma once

#include <QString>
#include <functional>

class QWebEngineView;

// The article pages come from a database file that anyone can replace, and their text goes in unescaped. The
// view that shows them is fenced instead: no JavaScript, no request leaves for the network or for other
// files, and a link the user clicks is handed to the program (http and https only), which opens it in the
// user's browser.
//
// Pages are served to the view through a URL scheme of the program's own, which declares their encoding
// (ArticlePageFormat.h): the files carry no charset of their own, and the engine would otherwise guess one.

// Registers that scheme, unless it is registered already. Must run before the engine starts: before the first
// view or profile is made.
void RegisterArticlePageScheme();

// Gives `view` a fenced page whose followed links go to `openLink`. Call once, before the view shows
// anything.
void FenceWebView(QWebEngineView* view, std::function<void(const QString&)> openLink);

// Shows the article page file at `path` in `view`. A file that cannot be read leaves an error
// page.
void ShowArticlePage(QWebEngineView* view, const QString& path);
