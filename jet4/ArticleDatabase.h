#pragma once

#include "Writer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The database that Lunaveil ships: the Jet system tables and the one user table, Article.
namespace jet4 {

struct ArticleRow {
    std::int32_t id = 0;                // 编号
    std::optional<std::string> title;   // 标题, UTF-8, at most 250 characters; nullopt is NULL
    std::optional<std::string> content; // 内容, the enciphered body as hex text; nullopt is NULL
};

// Supplies Article rows in ascending 编号 order; returns false when there are no more.
using ArticleSource = std::function<bool(ArticleRow&)>;

// A source that gives `rows` in their order; the vector must outlive the write.
ArticleSource articlesFrom(const std::vector<ArticleRow>& rows);

// Table Article: 编号 Long AutoNumber, 标题 Text(250) with Unicode compression, 内容 Memo, both text columns
// in the Chinese (PRC) sort order; indexes ID (编号, not unique) and PrimaryKey (编号, unique, required).
TableSchema articleSchema();

// Writes the whole database. Throws std::runtime_error naming the row (by 编号) and column on bad values,
// and when 编号 repeats or does not ascend.
WriteSummary writeArticleDatabase(ArticleSource rows, PageSink& sink, const DatabaseOptions& options = {});

} // namespace jet4
