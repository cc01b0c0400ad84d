#pragma once

#include <jet4/ArticleDatabase.h>
#include <jet4/Reader.h>

#include <vector>

// Table Article of a file, read with the project's own reader.
struct ArticleTable {
    jet4::TableDef def;
    std::vector<jet4::RowView> rows;
    std::vector<jet4::ArticleRow> values;
};

ArticleTable readArticleTable(const jet4::JetFile& file);
