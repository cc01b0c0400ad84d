#pragma once

#include <QString>

class QWebEngineView;

// The article pages come from a database file that anyone can replace, and their text goes in unescaped. The
// view that shows them is fenced instead: no JavaScript, no request leaves for the network or for other
// files, and a link the user clicks opens in the user's browser (http and https only) through LinkOpener.
//
// Pages are served to the view through a URL scheme of the program's own, which declares them GBK: the files
// carry no charset of their own, and the engine would otherwise guess one.

// Registers that scheme. Must run before the QApplication is constructed.
void RegisterArticlePageScheme();

// Gives `view` a fenced page. Call once, before the view shows anything.
void FenceWebView(QWebEngineView* view);

// Shows the GBK page file at `path` (an .htm file) in `view`. A file that cannot be read leaves an error
// page.
void ShowArticlePage(QWebEngineView* view, const QString& path);
