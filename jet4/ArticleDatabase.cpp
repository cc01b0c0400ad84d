/*
 * Builds the one-table Article database: articleSchema describes the table, articlesFrom and
 * writeArticleDatabase turn ArticleRow values into writer rows, and withSystemTables puts the four
 * system tables in front before writeDatabase writes everything to the sink. The row source checks
 * that 编号 strictly ascends and keeps the last 编号 it handed out in a shared slot, so a write error
 * can name the row it stopped at.
 */
#include "ArticleDatabase.h"

#include "Catalog.h"

#include <memory>
#include <stdexcept>

namespace jet4 {

// Positions 0 to 2 fix the column order. The checker's checkArticleShape compares a file's Article
// definition with this schema field by field, so any change here also changes what the checker
// accepts.
TableSchema articleSchema() {
    TableSchema t;
    t.name = "Article";
    Column id;
    id.name = "编号";
    id.type = ColumnType::Long;
    id.flags = ColumnFlag::Fixed | ColumnFlag::Updatable | ColumnFlag::AutoLong;
    id.sortLcid = LcidChinesePrc;
    id.position = 0;
    Column title;
    title.name = "标题";
    title.type = ColumnType::Text;
    // 500 bytes, room for the 250 two-byte characters that ArticleRow allows for a title.
    title.byteLength = 500;
    title.compressed = true;
    title.sortLcid = LcidChinesePrc;
    title.position = 1;
    Column content;
    content.name = "内容";
    content.type = ColumnType::Memo;
    content.sortLcid = LcidChinesePrc;
    content.position = 2;
    id.required = true; // the primary key
    title.allowZeroLength = true;
    content.allowZeroLength = true;
    t.columns = {id, title, content};
    // With properties set, withSystemTables stores a column-properties blob in this table's LvProp
    // catalog cell.
    t.properties = true;
    // Two real indexes, as Access keeps them when their flags differ: ID first, then PrimaryKey.
    t.indexes = {{"ID", {0}, IndexFlag::Always, 0},
                 {"PrimaryKey", {0}, IndexFlag::Always | IndexFlag::Unique | IndexFlag::Required, 1}};
    return t;
}

ArticleSource articlesFrom(const std::vector<ArticleRow>& rows) {
    // The lambda holds only a reference to `rows`, so the vector must outlive every call. `next`
    // lives inside the lambda, so each copy of the returned function keeps its own position.
    return [&rows, next = std::size_t{0}](ArticleRow& row) mutable {
        if (next == rows.size())
            return false;
        row = rows[next++];
        return true;
    };
}

WriteSummary writeArticleDatabase(ArticleSource rows, PageSink& sink, const DatabaseOptions& options) {
    // Shared between the row source and the catch below. The source is moved into the table list,
    // so this pointer is the only way the error text can still learn the last 编号 pulled.
    auto previous = std::make_shared<std::optional<std::int32_t>>();
    RowSource source = [rows = std::move(rows), previous](Row& row) {
        ArticleRow a;
        if (!rows || !rows(a))
            return false;
        // Each 编号 must be greater than the one before. For 1, 3, 2 the third call throws "2
        // follows 3", and an equal value throws as well.
        if (*previous && a.id <= **previous)
            throw std::runtime_error("Article rows must ascend by 编号: " + std::to_string(a.id) +
                                     " follows " + std::to_string(**previous));
        *previous = a.id;
        // Starts from three default Values, so a nullopt title or content stays NULL.
        row.assign(3, Value{});
        row[0] = std::int64_t(a.id);
        if (a.title)
            row[1] = *a.title;
        if (a.content)
            row[2] = *a.content;
        return true;
    };
    std::vector<TableInput> user;
    user.push_back({articleSchema(), std::move(source)});
    std::vector<TableInput> tables = withSystemTables(std::move(user), options.creationDate);
    // Any std::runtime_error that leaves writeDatabase is rethrown with the last 编号 taken from the
    // source appended, for example "(at 编号 42)". If no row was taken yet, no suffix is added.
    try {
        return writeDatabase(options, tables, sink);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(
            std::string(e.what()) +
            (previous && *previous ? " (at 编号 " + std::to_string(**previous) + ")" : ""));
    }
}

} // namespace jet4
