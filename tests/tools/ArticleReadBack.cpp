#include "ArticleReadBack.h"

#include <stdexcept>

ArticleTable readArticleTable(const jet4::JetFile& file) {
    ArticleTable t;
    for (const auto& e : jet4::readCatalog(file))
        if ((e.type & 0x7F) == 1 && e.name == "Article")
            t.def = jet4::readTableDef(file, static_cast<std::uint32_t>(e.id & 0xFFFFFF));
    if (!t.def.page)
        throw std::runtime_error("no table Article");
    t.rows = jet4::tableRows(file, t.def);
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
