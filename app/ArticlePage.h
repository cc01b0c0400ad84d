#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The article page of an entry: its deciphered body, lightly marked up, in a 17-line GBK page written to
// Temp/<编号>.htm in the cache folder (the executable's folder for a portable copy, see Folders.h).

// The page's path: cacheFolder + "/Temp/" + id + ".htm" (ArticlePageFormat.h).
QString ArticlePagePath(const QString& cacheFolder, const QString& id);

// Deciphers `hexBody` with the content key, removes the stored paragraph attributes, marks each "梦见" bold
// and writes the page for entry `id`. Creates the Temp folder (one level; an existing one is fine). The page
// is written whole or not at all: a failure leaves any earlier page as it was. Never throws and reports
// nothing.
void WriteArticlePage(const QString& cacheFolder, const QString& id, const QString& title,
                      const std::string& hexBody);

// The page's bytes for a GBK title and a GBK body that is already marked up: 17 lines, each ending in CR LF.
QByteArray BuildArticlePage(const QByteArray& gbkTitle, const QByteArray& gbkBody);

// The body's mark-up: the attribute text of the stored paragraphs removed, then every "梦见" made bold, both
// as replace-all on GBK bytes, where a match starts only on a character boundary.
QByteArray MarkUpArticleBody(const QByteArray& gbkBody);
