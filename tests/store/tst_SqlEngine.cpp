// Which result columns SqlEngine passes through as references to the table row (deferred, read when a field
// is asked for) and which it reads while the statement runs. The window's three statements defer the body;
// a statement that filters, sorts, groups or computes on the body must see the text and so reads it.
#include "Search.h"
#include "SqlEngine.h"
#include "StoreFixture.h"
#include "Tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DeferralCase {
    std::string statement;
    std::vector<std::string> parameters;
    int bodyColumn; // the result column that holds 内容 or a value made from it
    bool deferred;
};

const DeferralCase DeferralCases[] = {
    {std::string(RefreshStatement), {}, 2, true},
    {std::string(AllArticlesStatement), {}, 2, true},
    {std::string(TitleSearchStatement), {"梦"}, 2, true},
    {"Select 编号, upper(内容) from Article", {}, 1, false},
    {"Select 编号, 内容 || '' from Article", {}, 1, false},
    {"Select 编号, 内容 from Article where 内容 like '%b%'", {}, 1, false},
    {"Select 编号, 内容 from Article where length(内容) > 3", {}, 1, false},
    {"Select 编号, 内容 from Article order by 内容", {}, 1, false},
    {"Select distinct 编号, 内容 from Article", {}, 1, false},
    {"Select 编号, 内容 from Article group by 内容", {}, 1, false},
    {"Select a.编号, b.内容 from Article a, Article b where a.编号 = b.编号", {}, 1, false},
    {"Select 编号, (select 内容 from Article) from Article", {}, 1, false},
};

TEST(SqlEngine, DefersALongColumnOnlyWhenTheStatementPassesItThrough) {
    StoreFixture::TemporaryFolder folder;
    const std::string path = folder.file("articles.mdb");
    StoreFixture::writeArticleDatabase(path,
                                       {{1, "梦 一", "body a"}, {2, "梦 二", "body b"}, {3, "三", "x"}});
    Tables tables(path);
    SqlEngine engine(tables);
    for (const DeferralCase& c : DeferralCases) {
        ResultSet result;
        engine.run(c.statement, c.parameters, result);
        const auto column = static_cast<std::size_t>(c.bodyColumn);
        ASSERT_LT(column, result.deferred.size()) << c.statement;
        EXPECT_EQ(result.deferred[column].has_value(), c.deferred) << c.statement;
        ASSERT_GT(result.rowCount, 0u) << c.statement;
        for (std::size_t row = 0; row < result.rowCount; ++row) {
            const Cell& cell = result.cells[row * result.names.size() + column];
            EXPECT_EQ(cell.kind, c.deferred ? Cell::Deferred : Cell::Text) << c.statement;
        }
    }
}

} // namespace
