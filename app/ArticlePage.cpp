#include "ArticlePage.h"

#include "ArticlePageFormat.h"
#include "SiteAddress.h"
#include "Unit_DESCrypt.h"
#include "text/Gbk.h"

#include <velmora/Settings.h>

#include <QDir>
#include <QTemporaryFile>
#include <cstdio>

namespace {

QByteArray toGbk(const QString& text) {
    return QByteArray::fromStdString(gbk::fromUtf8Lossy(text.toStdString()));
}

// Replaces every occurrence of `from` in GBK text, scanning left to right in the text as it was: a match
// starts only on a character boundary (a lead byte 0x81..0xFE takes the next byte with it), and the scan goes
// on behind each occurrence, so neither inserted text nor text joined by a removal is looked at again.
QByteArray replaceAllGbk(const QByteArray& text, const QByteArray& from, const QByteArray& to) {
    QByteArray out;
    out.reserve(text.size());
    const QByteArrayView all(text);
    qsizetype i = 0;
    while (i < all.size()) {
        if (all.sliced(i).startsWith(from)) {
            out += to;
            i += from.size();
            continue;
        }
        const auto lead = static_cast<unsigned char>(all[i]);
        const qsizetype width = (lead >= 0x81 && lead <= 0xFE && i + 1 < all.size()) ? 2 : 1;
        out += all.sliced(i, width);
        i += width;
    }
    return out;
}

} // namespace

QString ArticlePagePath(const QString& cacheFolder, const QString& id) {
    return cacheFolder + "/Temp/" + id + ArticlePageFormat::Suffix;
}

QByteArray MarkUpArticleBody(const QByteArray& gbkBody) {
    const QByteArray dream = toGbk(QStringLiteral("梦见"));
    const QByteArray withoutAttributes =
        replaceAllGbk(gbkBody, R"(align="left" style="line-height: 150%")", "");
    return replaceAllGbk(withoutAttributes, dream, "<strong>" + dream + "</strong>");
}

QByteArray BuildArticlePage(const QByteArray& gbkTitle, const QByteArray& gbkBody) {
    const QByteArray site(Settings::QuerySiteAddress);
    const QByteArray lines[] = {
        "<style>",
        ".table1{border:#000000 dashed;border-width:1 1 1 1}",
        "</style>",
        R"(<table width="100%" border="0" class="table1">)",
        "<tr>",
        "<td>&nbsp;<strong>" + gbkTitle + "</strong></td>",
        "</tr>",
        "<tr>",
        "<td><br/><br/>&nbsp;" + gbkBody + "</td>",
        "</tr>",
        "<tr>",
        R"(<td>&nbsp;<br/><br/><a href=")" + site + "/data/velmora/Search.asp?title=" + gbkTitle +
            R"(" target="_blank"><strong><font color="#FF0000">)" + toGbk(QStringLiteral("关于梦见“")) +
            gbkTitle + toGbk(QStringLiteral("”更多的相关信息")) + "</font></strong></a>",
        "</tr>",
        "<tr>",
        R"(<td align="right">)" + toGbk(QStringLiteral("以上信息由 ")) + R"(<a target="_blank" href=")" +
            site + R"(/?qq=pavorinSoftInfo">)" + toGbk(QStringLiteral("Quorrin网 ")) +
            toGbk(hostOf(Settings::QuerySiteAddress)) + "</a> " + toGbk(QStringLiteral("提供")) + "</td>",
        "</tr>",
        "</table>",
    };
    QByteArray page;
    for (const auto& line : lines)
        page += line + "\r\n";
    return page;
}

void WriteArticlePage(const QString& cacheFolder, const QString& id, const QString& title,
                      const std::string& hexBody) {
    std::string body;
    DesDecryptHex(hexBody, Settings::ContentKey, body);
    const QByteArray page =
        BuildArticlePage(toGbk(title), MarkUpArticleBody(QByteArray::fromStdString(body)));

    // A page is a cache entry: written to a temporary file beside it and renamed over it, so that it is whole
    // or absent, without the cost of flushing it to the disk.
    QDir(cacheFolder).mkdir("Temp");
    const QString path = ArticlePagePath(cacheFolder, id);
    QTemporaryFile file(path + ".XXXXXX");
    if (!file.open() || file.write(page) != page.size() || !file.flush())
        return;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        file.setAutoRemove(false);
}
