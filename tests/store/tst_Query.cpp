/*
 * Tests Query and Connection against a temporary Article database that StoreFixture writes from
 * the Articles list, and against ready-made Access fixture files. QueryTest gives each test its
 * own folder, file, connection and query. Its run helper replaces the statement, binds a keyword
 * when one is given and opens. Its column and searchIds helpers then read the result by row index.
 * The tests cover row order, the bound title search with its wildcards, cursor moves and their end
 * flags, refusals on a closed query, rejected statements, closing and destroying the connection, a
 * file overwritten under an open query, and real Access files.
 */
#include "Connection.h"
#include "Query.h"
#include "Search.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using StoreFixture::Article;
using StoreFixture::TemporaryFolder;

// Titles that a statement built by pasting text would trip over, and the wildcards and line ends the search
// must treat as the database does.
const std::vector<Article> Articles = {
    {100, "梦见蛇", "00112233445566778899AABBCCDDEEFF"},
    {101, "梦见蛇\r\n", "0123456789ABCDEF0123456789ABCDEF"},
    {102, "it's a \"quote\"", "FEDCBA9876543210"},
    {103, "select * from Article; --", "0000000000000000"},
    {104, "100%满意", "1111111111111111"},
    {105, "a_b", "2222222222222222"},
    {106, "axb", "3333333333333333"},
    {107, std::nullopt, std::nullopt},
    {108, "", ""},
    {109, "周公解梦大全", std::string(40000, 'C')}, // far longer than libmdb's default bind size of 16384
};

// Each test gets a fresh copy of the ten Articles in its own temporary folder, so no test sees
// another's changes.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("data.mdb");
        StoreFixture::writeArticleDatabase(path, Articles);
        // This only sets the string: nothing is opened until the first run, which connects.
        connection.setConnectionString(Connection::jetConnectionString(path));
    }

    // Closing first starts every run from a closed query. The keyword is bound only when given.
    // With no keyword, a statement that has a placeholder, such as TitleSearchStatement, fails its
    // open with a "placeholders" error, as the refused-statement cases show.
    void run(std::string_view statement, const std::optional<std::string>& keyword = std::nullopt) {
        query.close();
        query.setStatement(std::string(statement));
        if (keyword)
            query.bindText(*keyword);
        query.open();
    }

    // Reads by row index through value, which leaves the current row where it was, as the move
    // test checks with value(5, 0) at row 3.
    std::vector<std::string> column(int field) {
        std::vector<std::string> values;
        for (int row = 0; row < query.recordCount(); ++row)
            values.push_back(query.value(row, field));
        return values;
    }

    // Returns a set because the search tests check which entries match, not the order they come
    // in.
    std::set<std::string> searchIds(const std::string& keyword) {
        run(TitleSearchStatement, keyword);
        const std::vector<std::string> ids = column(0);
        return std::set<std::string>(ids.begin(), ids.end());
    }

    TemporaryFolder folder;
    std::string path;
    // The connection is declared before the query that holds it. It is therefore built first and
    // destroyed after the query.
    Connection connection;
    Query query{connection};
};

// Row i matches Articles[i]. A null title or body reads as "" and is told apart only by isNull:
// entry 107 gives "" with isNull true, while entry 108 gives "" with isNull false.
TEST_F(QueryTest, AllArticlesComeInTableOrderWithTheirThreeFieldsWhole) {
    run(AllArticlesStatement);
    ASSERT_EQ(query.recordCount(), static_cast<int>(Articles.size()));
    ASSERT_EQ(query.fieldCount(), 3);
    EXPECT_EQ(query.fieldName(0), "编号");
    EXPECT_EQ(query.fieldName(1), "标题");
    EXPECT_EQ(query.fieldName(2), "内容");
    for (int row = 0; row < query.recordCount(); ++row) {
        const Article& a = Articles[static_cast<std::size_t>(row)];
        EXPECT_EQ(query.value(row, 0), std::to_string(a.id));
        EXPECT_EQ(query.value(row, 1), a.title.value_or(""));
        EXPECT_EQ(query.value(row, 2), a.content.value_or(""));
        EXPECT_EQ(query.isNull(row, 1), !a.title.has_value());
        EXPECT_EQ(query.isNull(row, 2), !a.content.has_value());
    }
}

// Right after open the current row is 0, so field reads the highest number, 109. Row 8 is entry
// 101, whose title keeps its trailing CR LF.
TEST_F(QueryTest, TheRefreshListsHighestNumberFirst) {
    run(RefreshStatement);
    EXPECT_EQ(column(0), (std::vector<std::string>{"109", "108", "107", "106", "105", "104", "103", "102",
                                                   "101", "100"}));
    EXPECT_EQ(query.field(0), "109");
    EXPECT_EQ(query.field(2), std::string(40000, 'C'));
    EXPECT_EQ(query.value(8, 1), "梦见蛇\r\n");
}

struct SearchCase {
    const char* keyword;
    std::set<std::string> ids;
};

// Every number except 107, whose title is null. LIKE never matches a null, so "%" and the empty
// keyword both find nine entries, not ten.
const std::set<std::string> EveryTitle = {"100", "101", "102", "103", "104", "105", "106", "108", "109"};

// The quote and injection keywords match only titles that contain them literally, or nothing at
// all, which shows the keyword is bound as data and never pasted into the statement.
const SearchCase SearchCases[] = {
    {"蛇", {"100", "101"}},
    {"梦见", {"100", "101"}},
    {"解梦", {"109"}},
    {"\r\n", {"101"}},
    {"'", {"102"}},
    {"\"quote\"", {"102"}},
    {"it's", {"102"}},
    {"; --", {"103"}},
    {"select * from Article", {"103"}},
    {"SELECT", {"103"}}, // LIKE ignores the case of ASCII letters
    {"' or '1'='1", {}},
    {"'); drop table Article; --", {}},
    {"0%满", {"104"}}, // % stands for any run of characters
    {"%", EveryTitle},
    {"a_b", {"105", "106"}}, // _ stands for any one character
    {"梦_蛇", {"100", "101"}},
    {"梦__", {"100", "101", "109"}},
    {"梦___", {"101"}}, // one character each, not one byte: 蛇, CR and LF
    {"", EveryTitle},   // an empty keyword finds every entry that has a title, empty or not
    {"蛇蛇", {}},
};

TEST_F(QueryTest, TheTitleSearchTakesTheKeywordAsDataWithItsWildcards) {
    for (const SearchCase& c : SearchCases)
        EXPECT_EQ(searchIds(c.keyword), c.ids) << "keyword: " << c.keyword;
    // LIKE reads its pattern as a C string, so a NUL in the keyword ends the pattern there: %蛇 is left.
    EXPECT_EQ(searchIds(std::string("蛇\0x", 5)), std::set<std::string>{"100"});
    // The table is still there after the attempts above.
    run(AllArticlesStatement);
    EXPECT_EQ(query.recordCount(), static_cast<int>(Articles.size()));
}

// An empty result has no current row: currentRow is -1, eof is already true, and reading a field
// throws.
TEST_F(QueryTest, ASearchReturnsWholeRowsAndAMissReportsTheEnd) {
    run(TitleSearchStatement, "周公");
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_FALSE(query.eof());
    EXPECT_EQ(query.field(1), "周公解梦大全");
    EXPECT_EQ(query.field(2), std::string(40000, 'C'));
    run(TitleSearchStatement, "龙");
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.currentRow(), -1);
    EXPECT_THROW(query.field(0), StoreError);
}

struct MoveCase {
    int distance;
    int row;
    bool eof;
    bool bof;
};

// Each move is taken from where the last one left the cursor, and the cursor stops at either end
// instead of failing. bof is set only by a move that tries to go below row 0, not just by being
// there. From row 1, a move of -1 reaches row 0 with bof false, and a further -1 sets it. eof is
// set the same way past row 9. A move of 0 keeps the flags as they were, and any move back inside
// the rows clears them.
TEST_F(QueryTest, MovesStopAtEitherEndWithoutFailing) {
    run(RefreshStatement);
    const MoveCase moves[] = {
        {-1, 0, false, true},  {1, 1, false, false},   {-1, 0, false, false}, {-1, 0, false, true},
        {8, 8, false, false},  {1, 9, false, false},   {1, 9, true, false},   {360, 9, true, false},
        {-1, 8, false, false}, {-100, 0, false, true}, {0, 0, false, true},
    };
    for (const MoveCase& m : moves) {
        query.moveBy(m.distance);
        EXPECT_EQ(query.currentRow(), m.row) << m.distance;
        EXPECT_EQ(query.eof(), m.eof) << m.distance;
        EXPECT_EQ(query.bof(), m.bof) << m.distance;
        EXPECT_EQ(query.field(0), std::to_string(109 - m.row));
    }
    // setCurrentRow takes 0..9 for these ten rows, so 10 throws. Field 3 lies past the three
    // fields, so value(0, 3) throws too.
    query.setCurrentRow(3);
    EXPECT_EQ(query.field(0), "106");
    EXPECT_EQ(query.value(5, 0), "104");
    EXPECT_EQ(query.currentRow(), 3);
    EXPECT_THROW(query.setCurrentRow(10), StoreError);
    EXPECT_THROW(query.value(0, 3), StoreError);
}

// A second close does no harm. After close, counting, moving and reading all throw instead of
// returning stale values.
TEST_F(QueryTest, AClosedQueryRefusesToBeRead) {
    run(AllArticlesStatement);
    query.close();
    query.close();
    EXPECT_FALSE(query.isOpen());
    EXPECT_THROW(query.recordCount(), StoreError);
    EXPECT_THROW(query.eof(), StoreError);
    EXPECT_THROW(query.moveBy(1), StoreError);
    EXPECT_THROW(query.field(0), StoreError);
    // Replacing the statement of an open query closes it.
    run(AllArticlesStatement);
    query.setStatement(std::string(RefreshStatement));
    EXPECT_FALSE(query.isOpen());
}

// Only a single read statement whose placeholders match the bound values opens. Every other case
// throws a message naming the cause or quoting the statement, and the query stays closed. Each
// case closes the query first so that no earlier result remains open.
TEST_F(QueryTest, StatementsThatCannotRunFailAndLeaveTheQueryClosed) {
    struct Case {
        const char* statement;
        std::optional<std::string> value;
        const char* says;
    };
    const Case cases[] = {
        {"Select * from data", std::nullopt, "no such table"},
        {"Select * from Article where 标题 like ?", std::nullopt, "placeholders"},
        {"Select * from Article", "蛇", "placeholders"},
        {"Delete from Article", std::nullopt, "Delete from Article"},
        {"Drop table Article", std::nullopt, "Drop table Article"},
        {"Create table t(x)", std::nullopt, "Create table"},
        {"Attach database 'x.db' as x", std::nullopt, "Attach"},
        {"Pragma table_info(Article)", std::nullopt, "Pragma"},
        {"Select 1; Select 2", std::nullopt, "more than one statement"},
        {"", std::nullopt, "no statement"},
    };
    for (const Case& c : cases) {
        query.close();
        query.setStatement(c.statement);
        if (c.value)
            query.bindText(*c.value);
        try {
            query.open();
            ADD_FAILURE() << c.statement << " ran";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_FALSE(query.isOpen());
    }
    // Attach was refused before it could run, so no x.db file appears in the working directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x.db"));
    run(AllArticlesStatement);
    EXPECT_EQ(query.recordCount(), static_cast<int>(Articles.size()));
}

TEST_F(QueryTest, StatementsThatWorkOnTheBodiesSeeTheirText) {
    // These read the memo column in a filter, an order or a function, so its values must be there in full.
    run("Select 编号 from Article where 内容 like 'FEDC%'");
    EXPECT_EQ(column(0), std::vector<std::string>{"102"});
    run("Select 编号, length(内容) from Article where length(内容) > 32 order by 内容 desc");
    EXPECT_EQ(column(0), (std::vector<std::string>{"109"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"40000"}));
    run("Select distinct 内容 from Article where 编号 in (103, 108)");
    EXPECT_EQ(query.recordCount(), 2);
    // Nulls sort first: entry 107's null body, then 108's empty one, then 103's sixteen zeros.
    // Both of the first two read as "", and isNull tells them apart.
    run("Select 内容 from Article order by 内容 limit 3");
    EXPECT_EQ(column(0), (std::vector<std::string>{"", "", "0000000000000000"}));
    EXPECT_TRUE(query.isNull(0, 0));
    EXPECT_FALSE(query.isNull(1, 0));
}

// Closing a connection closes every query opened through it. A second close does no harm, and the
// next open on any of its queries connects again.
TEST_F(QueryTest, ClosingTheConnectionClosesItsQueriesAndTheNextOpenReconnects) {
    run(AllArticlesStatement);
    Query other(connection);
    other.setStatement(std::string(RefreshStatement));
    other.open();
    connection.close();
    EXPECT_FALSE(connection.connected());
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(other.isOpen());
    connection.close();
    run(RefreshStatement);
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(query.field(0), "109");
}

// Destroying the connection closes the query that outlives it, and a later open throws a
// StoreError.
TEST(QueryLifetime, AQueryOutlivingItsConnectionStaysClosed) {
    TemporaryFolder folder;
    StoreFixture::writeArticleDatabase(folder.file("data.mdb"), Articles);
    auto connection = std::make_unique<Connection>();
    connection->setConnectionString(Connection::jetConnectionString(folder.file("data.mdb")));
    Query query(*connection);
    query.setStatement(std::string(AllArticlesStatement));
    query.open();
    connection.reset();
    EXPECT_FALSE(query.isOpen());
    EXPECT_THROW(query.open(), StoreError);
}

// Writing through the same file replaces its bytes while the reader still has the file open.
TEST_F(QueryTest, ABodyReadAfterTheFileWasOverwrittenFailsCleanly) {
    run(AllArticlesStatement);
    // Overwrite the file in place (same inode, which the reader still holds) with zeros.
    const auto size = StoreFixture::readFile(path).size();
    StoreFixture::writeFile(path, std::vector<std::uint8_t>(size, 0));
    // Row 9's 40000-character body is read only now, from the zeroed bytes, so the read fails with
    // a StoreError.
    EXPECT_THROW(query.value(9, 2), StoreError);
    // What was read before stays readable.
    EXPECT_EQ(query.value(9, 1), "周公解梦大全");
}

// The real Access files, read through the same interface.
TEST(AccessFiles, DateTestReadsRightThrough) {
    Connection connection;
    connection.setConnectionString(
        Connection::jetConnectionString(StoreFixture::jetFixture("date-test-access.mdb")));
    Query query(connection);
    query.setStatement("Select * from DateTest");
    // The three date columns differ from each other in rows 3 and 4, and the two text columns
    // differ in rows 2 and 6. This checks that each value comes from its own column.
    query.open();
    const std::vector<std::vector<std::string>> expected = {
        {"1", "2021-12-02 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00", "Hello", "Hello"},
        {"2", "9999-01-01 00:00:00", "9999-01-01 00:00:00", "9999-01-01 00:00:00", "Year 9999", "Year 1999"},
        {"3", "1898-01-01 00:00:00", "1899-01-01 00:00:00", "1900-01-01 00:00:00", "Pre-1900 years",
         "Pre-1900 years"},
        {"4", "0632-01-01 00:00:00", "0633-01-01 00:00:00", "0634-01-01 00:00:00", "Pre-1000 years",
         "Pre-1000 years"},
        {"5", "2021-12-02 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00",
         "Escaped new line \\r\\n in field", "Escaped new line \\r\\n in field"},
        {"6", "2021-12-02 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00", "New line\r\nin field",
         "No new line"},
    };
    ASSERT_EQ(query.fieldCount(), 6);
    EXPECT_EQ(query.fieldName(4), "LongTextCol");
    ASSERT_EQ(query.recordCount(), 6);
    for (int row = 0; row < 6; ++row) {
        for (int field = 0; field < 6; ++field)
            EXPECT_EQ(query.value(row, field), expected[row][field]) << row << "," << field;
    }
    // Moving 5 from row 0 reaches the last row, whose long-text field keeps its real CR LF.
    query.moveBy(5);
    EXPECT_EQ(query.field(4), "New line\r\nin field");
}

// firstRow lists only the fields to check, read with field on row 0, which is the current row
// right after open.
struct AccessCase {
    const char* file;
    const char* statement;
    int rows;
    std::vector<std::string> firstRow;
};

// Table is written as [Table] because the name is a keyword of the statement language.
TEST(AccessFiles, OtherFilesReadAsTheirTablesHoldThem) {
    const AccessCase cases[] = {
        {"index-test-access2000.mdb", "Select * from Table1", 4, {"0", "0", "10", "baz0", "0"}},
        {"index-test-access2000.mdb", "Select data from Table3 order by id desc", 4, {"bar13"}},
        {"two-level-index-access2000.mdb", "Select count(*), min(CD_AGENTE) from Table1", 1, {"512", "19"}},
        {"unicode-compression-access2003.mdb",
         "Select Unicode from [Table] where ID = 5",
         1,
         {"漢字仮名交じり文"}},
        {"unicode-compression-access2003.mdb", "Select Unicode from [Table] where ID = 3", 1, {"Мир"}},
    };
    for (const AccessCase& c : cases) {
        Connection connection;
        connection.setConnectionString(Connection::jetConnectionString(StoreFixture::jetFixture(c.file)));
        Query query(connection);
        query.setStatement(c.statement);
        query.open();
        EXPECT_EQ(query.recordCount(), c.rows) << c.statement;
        for (std::size_t f = 0; f < c.firstRow.size(); ++f)
            EXPECT_EQ(query.field(static_cast<int>(f)), c.firstRow[f]) << c.statement;
    }
}

// The file opens, but it holds no tables, so the first statement fails on the missing Article
// table and tableNames comes back empty.
TEST(AccessFiles, ADatabaseWithoutArticleFailsTheFirstQuery) {
    Connection connection;
    connection.setConnectionString(
        Connection::jetConnectionString(StoreFixture::jetFixture("empty-jet4.mdb")));
    Query query(connection);
    query.setStatement(std::string(AllArticlesStatement));
    try {
        query.open();
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("no such table: Article"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(connection.tableNames().empty());
}

} // namespace
