/*
 * Builds an Article database in memory by handing jet4::writeArticleDatabase one row per entry
 * through a callback, then writes the resulting bytes to the path. Any exception, failed open or
 * short write becomes false with its message in *error when error is given.
 */
#include "FixtureDatabase.h"

#include "Unit_DESCrypt.h"
#include "jet4/ArticleDatabase.h"
#include "text/Gbk.h"

#include <velmora/Settings.h>

#include <QFile>

std::string FixtureContent(const FixtureEntry& entry) {
    // rawContent is stored unchanged; otherwise the body is converted to GBK, enciphered with the
    // content key and written as hex.
    return entry.rawContent ? *entry.rawContent
                            : DesEncryptHex(gbk::fromUtf8(entry.body), Settings::ContentKey);
}

bool WriteFixtureDatabase(const QString& path, const std::vector<FixtureEntry>& entries, QString* error) {
    try {
        std::size_t next = 0;
        jet4::MemoryPageSink sink;
        jet4::writeArticleDatabase(
            [&](jet4::ArticleRow& row) {
                // Returning false tells the writer that no rows remain.
                if (next == entries.size())
                    return false;
                const FixtureEntry& entry = entries[next++];
                row.id = entry.id;
                row.title = entry.title;
                row.content = FixtureContent(entry);
                return true;
            },
            sink);
        QFile file(path);
        const auto size = static_cast<qint64>(sink.bytes.size());
        // A write that stores fewer bytes than the image holds counts as a failure too.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(sink.bytes.data()), size) != size) {
            if (error)
                *error = file.errorString();
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return false;
    }
}
