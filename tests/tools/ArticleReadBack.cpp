/*
 * Reads table Article by finding its table definition through the catalog, listing its rows and
 * decoding the first three columns of each row into an ArticleRow. The id must decode as a 64-bit
 * integer, because std::get throws otherwise. A title or content that is not text, as with NULL,
 * stays unset.
 */
#include "ArticleReadBack.h"

#include <optional>
#include <stdexcept>

ArticleTable readArticleTable(const jet4::JetFile& file) {
    ArticleTable t;
    const std::optional<std::uint32_t> page = jet4::findTable(jet4::readCatalog(file), "Article");
    if (!page)
        throw std::runtime_error("no table Article");
    t.def = jet4::readTableDef(file, *page);
    t.rows = jet4::tableRows(file, t.def);
    // `rows` and `values` are filled in the same order, so rows[i] is the stored row that
    // values[i] was read from.
    for (const auto& r : t.rows) {
        jet4::ArticleRow a;
        a.id = static_cast<std::int32_t>(
            std::get<std::int64_t>(jet4::readValue(file, t.def, *t.def.column(0), r)));
        auto title = jet4::readValue(file, t.def, *t.def.column(1), r);
        auto content = jet4::readValue(file, t.def, *t.def.column(2), r);
        if (auto* s = std::get_if<std::string>(&title))
            a.title = *s;
        if (auto* s = std::get_if<std::string>(&content))
            a.content = *s;
        t.values.push_back(a);
    }
    return t;
}
