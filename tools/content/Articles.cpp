/*
 * Builds the Article rows from parsed source entries. Entries are first indexed by 编号 in a
 * std::map, so a repeat throws SourceError naming both places. The map is then walked in ascending
 * 编号: each title is checked for its UTF-16 length and for GBK coverage, and the body paragraphs
 * are converted to GBK, joined and enciphered with DesEncryptHex under the key. Any failure throws
 * SourceError with the entry's file and the line at fault.
 */
#include "Articles.h"

#include <jet4/Text.h>
#include <text/Gbk.h>

#include <Unit_DESCrypt.h>

#include <algorithm>
#include <map>

namespace content {

std::size_t utf16Length(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const jet4::Utf8Char c = jet4::decodeUtf8(utf8, i);
        // Characters up to U+FFFF count 1 and those above count 2, so "梦见猫" gives 3.
        n += c.code >= 0x10000 ? 2 : 1; // a character outside the BMP takes a surrogate pair
        i += c.size;
    }
    return n;
}

std::vector<jet4::ArticleRow> prepareArticles(const std::vector<SourceEntry>& entries, std::string_view key) {
    std::map<std::int64_t, const SourceEntry*> seen;
    for (const SourceEntry& e : entries) {
        // The first entry with an id is kept; a later one throws with its own place and the first
        // one's.
        auto [it, fresh] = seen.emplace(e.id, &e);
        if (!fresh)
            throw SourceError(e.file, e.line,
                              "entry [" + std::to_string(e.id) + "] repeats the 编号 of the entry at " +
                                  where(it->second->file, it->second->line));
    }
    std::vector<jet4::ArticleRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : seen) {
        // Named copies, not a structured binding: clang 14 cannot capture a binding in the lambda below.
        const std::int64_t id = entry.first;
        const SourceEntry* e = entry.second;
        auto fail = [&](std::size_t line, const std::string& message) {
            throw SourceError(e->file, line, "entry [" + std::to_string(id) + "]: " + message);
        };
        std::size_t length = utf16Length(e->title);
        if (length > MaxTitleLength)
            fail(e->line, "the title has " + std::to_string(length) + " characters, more than " +
                              std::to_string(MaxTitleLength));
        try {
            // The result is discarded; the call is made only for its possible throw.
            gbk::fromUtf8(e->title);
        } catch (const std::exception& x) {
            fail(e->line, std::string("title: ") + x.what());
        }
        std::string body;
        for (std::size_t k = 0; k < e->paragraphs.size(); ++k) {
            try {
                // Paragraphs are joined with no separator; a failure reports bodyLines[k], the
                // failing paragraph's line.
                body += gbk::fromUtf8(e->paragraphs[k]);
            } catch (const std::exception& x) {
                fail(e->bodyLines[k], std::string("body: ") + x.what());
            }
        }
        jet4::ArticleRow row;
        // The id is narrowed to the row's 32-bit field.
        row.id = static_cast<std::int32_t>(id);
        // The title is stored as UTF-8; only the body is converted to GBK.
        row.title = e->title;
        row.content = DesEncryptHex(body, key);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace content
