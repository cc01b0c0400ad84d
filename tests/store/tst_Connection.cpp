#include "Connection.h"
#include "Query.h"
#include "Search.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <jet4/Reader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

namespace {

using StoreFixture::Article;
using StoreFixture::readFile;
using StoreFixture::TemporaryFolder;
using StoreFixture::writeArticleDatabase;
using StoreFixture::writeFile;

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StoreError& e) {
        return e.what();
    }
    return "(no error)";
}

struct SourceCase {
    const char* text;
    const char* dataSource;
};

const SourceCase AcceptedStrings[] = {
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/lunaveil/data.mdb;Persist Security Info=False",
     "/opt/lunaveil/data.mdb"},
    {"provider=microsoft.jet.oledb.4.0;data source=/a b/data.mdb", "/a b/data.mdb"},
    {" Provider = Microsoft.Jet.OLEDB.4.0 ; Data Source = /x/data.mdb ; ", "/x/data.mdb"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;b/da\"\"ta.mdb\";Persist Security Info=True",
     "/a;b/da\"ta.mdb"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source='/it''s/data.mdb'", "/it's/data.mdb"},
};

TEST(ConnectionString, ReadsTheDataSource) {
    for (const SourceCase& c : AcceptedStrings)
        EXPECT_EQ(Connection::dataSourceOf(c.text), c.dataSource) << c.text;
}

struct RefusedCase {
    const char* text;
    const char* says;
};

const RefusedCase RefusedStrings[] = {
    {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/x/data.mdb",
     "Microsoft.ACE.OLEDB.12.0 is not supported"},
    {"Provider=SQLOLEDB;Data Source=server", "SQLOLEDB is not supported"},
    {"Data Source=/x/data.mdb", "names no provider"},
    {"Provider=Microsoft.Jet.OLEDB.4.0", "names no Data Source"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", "names no Data Source"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x;Mode=Share Deny None", "mode"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x;Data Source=/y", "twice"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/x", "unclosed quote"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x;Persist Security Info=maybe", "True or False"},
    {"Provider=Microsoft.Jet.OLEDB.4.0;/x/data.mdb", "/x/data.mdb"},
    {"", "names no provider"},
};

TEST(ConnectionString, RefusesOtherProvidersAndMalformedStrings) {
    for (const RefusedCase& c : RefusedStrings) {
        const std::string error = errorOf([&] { Connection::dataSourceOf(c.text); });
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ConnectionString, QuotesAPathOnlyWhenItMustAndReadsItBack) {
    const char* const paths[] = {"/opt/lunaveil/data.mdb", "/a;b/data.mdb", "/it's \"here\"/data.mdb",
                                 " /lead/data.mdb", "/下载/梦/data.mdb"};
    for (const char* path : paths)
        EXPECT_EQ(Connection::dataSourceOf(Connection::jetConnectionString(path)), path) << path;
    EXPECT_EQ(
        Connection::jetConnectionString("/opt/lunaveil/data.mdb"),
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/lunaveil/data.mdb;Persist Security Info=False");
}

TEST(Connection, SettingTheStringDoesNotConnectAndARefusedStringFailsTheOpen) {
    Connection connection;
    connection.setConnectionString("Provider=MSDASQL;Data Source=/nowhere");
    EXPECT_FALSE(connection.connected());
    Query query(connection);
    query.setStatement(std::string(AllArticlesStatement));
    EXPECT_NE(errorOf([&] { query.open(); }).find("MSDASQL"), std::string::npos);
    EXPECT_FALSE(connection.connected());
    EXPECT_FALSE(query.isOpen());
}

// The reader process must not keep the program's files open: a pipe whose write end it held would never show
// its reader the end.
// Every kind of file that is not a sound database fails the open with a message naming the file, and the
// program lives on: the start-up recovery needs both.
class BadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Article> rows;
        for (int i = 0; i < 300; ++i)
            rows.push_back({31448 + i, "梦见" + std::to_string(i), std::string(64 + i * 8, 'A')});
        writeArticleDatabase(folder.file("sound.mdb"), rows);
        sound = readFile(folder.file("sound.mdb"));
    }

    // Opens the file as the window's first query does; returns the error, or "(no error)".
    std::string openError(const std::string& path) {
        Connection connection;
        connection.setConnectionString(Connection::jetConnectionString(path));
        Query query(connection);
        query.setStatement(std::string(AllArticlesStatement));
        const std::string error = errorOf([&] {
            query.open();
            for (int row = 0; row < query.recordCount(); ++row)
                query.value(row, 2);
        });
        if (error != "(no error)") {
            EXPECT_FALSE(query.isOpen());
        }
        return error;
    }

    static std::vector<std::vector<std::string>> allValues(const std::string& path) {
        Connection connection;
        connection.setConnectionString(Connection::jetConnectionString(path));
        Query query(connection);
        query.setStatement(std::string(AllArticlesStatement));
        query.open();
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < query.recordCount(); ++row)
            rows.push_back({query.value(row, 0), query.value(row, 1), query.value(row, 2)});
        return rows;
    }

    std::string withBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        writeFile(folder.file(name), bytes);
        return folder.file(name);
    }

    std::vector<std::uint8_t> damaged(std::size_t page, std::uint8_t fill) const {
        std::vector<std::uint8_t> bytes = sound;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page * 4096),
                  bytes.begin() + static_cast<std::ptrdiff_t>((page + 1) * 4096), fill);
        return bytes;
    }

    // The table definitions follow each other from page 2 on, Article's last.
    std::size_t articleDefinitionPage() const {
        std::size_t page = 2;
        while (sound[(page + 1) * 4096] == 0x02)
            ++page;
        return page;
    }

    TemporaryFolder folder;
    std::vector<std::uint8_t> sound;
};

TEST_F(BadFiles, FailTheOpenWithAMessageThatNamesTheFile) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(64 * 1024);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> signedNoise = noise;
    std::copy(sound.begin(), sound.begin() + 4096, signedNoise.begin());
    std::filesystem::create_directory(folder.path() / "data.mdb");
    const std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x\n";

    struct Case {
        const char* what;
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {"missing", folder.file("missing.mdb"), "does not exist"},
        {"folder", folder.file("data.mdb"), "is a folder"},
        {"empty", withBytes("empty.mdb", {}), "is empty"},
        {"random bytes", withBytes("noise.mdb", noise), "is not a Jet database"},
        {"text", withBytes("text.mdb", std::vector<std::uint8_t>(text.begin(), text.end())), "is not a Jet"},
        {"first page only", withBytes("page0.mdb", {sound.begin(), sound.begin() + 4096}), "truncated"},
        {"cut mid-page", withBytes("cut.mdb", {sound.begin(), sound.begin() + 10000}), "truncated"},
        {"cut to half",
         withBytes("half.mdb",
                   {sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 8192 * 4096)}),
         "half.mdb"},
        {"signature then noise", withBytes("signed.mdb", signedNoise), "signed.mdb"},
        {"catalog zeroed", withBytes("catalog0.mdb", damaged(2, 0)), "catalog0.mdb"},
        {"catalog 0xFF", withBytes("catalogF.mdb", damaged(2, 0xFF)), "catalogF.mdb"},
        {"Article definition zeroed", withBytes("tdef0.mdb", damaged(articleDefinitionPage(), 0)),
         "tdef0.mdb"},
        {"Article definition noise", withBytes("tdefA.mdb", damaged(articleDefinitionPage(), 0xA5)),
         "tdefA.mdb"},
    };
    for (const Case& c : cases) {
        const std::string error = openError(c.path);
        EXPECT_NE(error, "(no error)") << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

// Whatever single page is lost, the store either reads every value as it was or fails: it never passes off a
// list with rows or bodies missing as the database.
TEST_F(BadFiles, ALostPageNeverYieldsWrongValues) {
    const std::vector<std::vector<std::string>> expected = allValues(folder.file("sound.mdb"));
    ASSERT_EQ(expected.size(), 300u);
    const std::size_t pages = sound.size() / 4096;
    for (std::size_t page = 1; page < pages; ++page) {
        const std::string path = withBytes("zeroed.mdb", damaged(page, 0));
        try {
            EXPECT_EQ(allValues(path), expected) << "page " << page;
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("zeroed.mdb"), std::string::npos) << e.what();
        }
    }
}

// A memo whose chain of long-value pages loops on a piece of no length would have a reader follow it forever.
// The read fails with a message naming the file, the other values stay readable, and the failure is
// remembered.
TEST(LongValueChains, ALoopFailsTheReadOfThatValueOnly) {
    TemporaryFolder folder;
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "梦";
    writeArticleDatabase(folder.file("loop.mdb"), {{1, "长", body}, {2, "短", "00112233"}});
    std::vector<std::uint8_t> bytes = readFile(folder.file("loop.mdb"));
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The chain's head: a long-value page whose first row points on to another page, and that none points to.
    std::vector<std::size_t> pages;
    std::set<unsigned> pointedTo;
    for (std::size_t page = 1; page < bytes.size() / 4096; ++page) {
        const std::size_t base = page * 4096;
        if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(base + 4),
                        bytes.begin() + static_cast<std::ptrdiff_t>(base + 8)) != "LVAL")
            continue;
        const unsigned next = u32(base + (u16(base + 14) & 0x1FFF));
        if ((next >> 8) != 0) {
            pages.push_back(page);
            pointedTo.insert(next >> 8);
        }
    }
    std::size_t head = 0;
    for (std::size_t page : pages) {
        if (!pointedTo.count(static_cast<unsigned>(page)))
            head = page;
    }
    ASSERT_NE(head, 0u) << "no chain of long-value pages";
    // Its first row becomes 4 bytes long and points at itself.
    const std::size_t base = head * 4096;
    bytes[base + 14] = 0xFC;
    bytes[base + 15] = 0x0F; // row 0 starts at 4092
    const unsigned self = static_cast<unsigned>(head) << 8;
    for (int i = 0; i < 4; ++i)
        bytes[base + 4092 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(self >> (8 * i));
    writeFile(folder.file("loop.mdb"), bytes);

    Connection connection;
    connection.setConnectionString(Connection::jetConnectionString(folder.file("loop.mdb")));
    Query query(connection);
    query.setStatement(std::string(AllArticlesStatement));
    query.open();
    const std::string error = errorOf([&] { query.value(0, 2); });
    EXPECT_NE(error.find("loop.mdb"), std::string::npos) << error;
    EXPECT_EQ(query.value(1, 2), "00112233");
    EXPECT_EQ(query.value(0, 1), "长");
    EXPECT_EQ(errorOf([&] { query.value(0, 2); }), error); // remembered, not read again
}

// A damaged file whose rows all point at one long value would give a statement that reads every body the
// value once per row. The statement fails once it has read more than the file can hold; the window's own
// statements, which read a body only when it is shown, still read each body.
TEST(LongValues, RowsThatAllPointAtOneValueCannotFillTheMemory) {
    TemporaryFolder folder;
    std::vector<Article> rows{{1, "长", std::string(1 << 20, 'A')}};
    for (int id = 2; id <= 200; ++id)
        rows.push_back({id, "短 " + std::to_string(id), "B"});
    writeArticleDatabase(folder.file("sound.mdb"), rows);
    std::vector<std::uint8_t> bytes = readFile(folder.file("sound.mdb"));
    const jet4::JetFile file(bytes);
    const jet4::TableDef table =
        jet4::readTableDef(file, *jet4::findTable(jet4::readCatalog(file), "Article"));
    const jet4::ColumnInfo& body = *table.column(std::string("内容"));
    const std::vector<jet4::RowView> views = jet4::tableRows(file, table);
    const auto offsetOf = [&](const std::uint8_t* p) { return static_cast<std::size_t>(p - file.page(0)); };
    const std::size_t longHeader = offsetOf(jet4::variableSlot(body, views.front()).first);
    for (std::size_t r = 1; r < views.size(); ++r) {
        const std::size_t at = offsetOf(jet4::variableSlot(body, views[r]).first);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(longHeader), jet4::LongValue::HeaderSize,
                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    writeFile(folder.file("one-value.mdb"), bytes);

    Connection connection;
    connection.setConnectionString(Connection::jetConnectionString(folder.file("one-value.mdb")));
    Query query(connection);
    query.setStatement("Select 编号, upper(内容) from Article");
    const std::string error = errorOf([&] { query.open(); });
    EXPECT_NE(error.find("yields more data than it holds"), std::string::npos) << error;
    query.setStatement(std::string(AllArticlesStatement));
    query.open();
    for (int row = 0; row < query.recordCount(); ++row)
        EXPECT_EQ(query.value(row, 2).size(), std::size_t{1} << 20) << row;
}

// A page counts at most 255 rows, so a row's location (page and row number) fits the 8 bits Jet gives the row
// number. A damaged page that counts more rows must fail the read: the location of its row 256 would be that
// of row 0 on the next page, whose body would then be shown under this row's title.
TEST(RowLocations, APageWithMoreRowsThanALocationHoldsFailsTheRead) {
    TemporaryFolder folder;
    std::vector<Article> rows;
    for (int id = 1; id <= 400; ++id)
        rows.push_back({id, "title " + std::to_string(id), "body " + std::to_string(id)});
    writeArticleDatabase(folder.file("sound.mdb"), rows);
    std::vector<std::uint8_t> bytes = readFile(folder.file("sound.mdb"));

    // Page P, followed by another data page of Article: keep its rows 0..k-1, give rows k..255 no length, and
    // make row k reappear as row 256.
    const jet4::JetFile file(bytes);
    const std::uint32_t definition = *jet4::findTable(jet4::readCatalog(file), "Article");
    const jet4::TableDef table = jet4::readTableDef(file, definition);
    const std::vector<std::uint32_t> pages = jet4::readUsageMap(file, table.ownedMap);
    std::uint32_t page = 0;
    for (std::size_t i = 0; i + 1 < pages.size() && !page; ++i)
        if (pages[i + 1] == pages[i] + 1)
            page = pages[i];
    ASSERT_NE(page, 0u);
    const std::vector<jet4::RowSpan> spans = jet4::rowSpans(file.page(page), page);
    std::size_t k = 0;
    while (k + 1 < spans.size() && spans[k + 1].start >= 14 + 2 * 257)
        ++k;
    ASSERT_GT(k, 0u);
    std::uint8_t* p = bytes.data() + static_cast<std::size_t>(page) * jet4::PageSize;
    jet4::put16(p + 12, 257);
    for (std::size_t row = k; row < 256; ++row)
        jet4::put16(p + 14 + 2 * row, spans[k - 1].start);
    jet4::put16(p + 14 + 2 * 256, spans[k].start);
    const std::size_t lost = spans.size() - 1 - k;
    jet4::put32(bytes.data() + static_cast<std::size_t>(definition) * jet4::PageSize + 0x10,
                static_cast<std::uint32_t>(rows.size() - lost));
    const std::string path = folder.file("damaged.mdb");
    writeFile(path, bytes);

    std::string error = "(no error)";
    try {
        Connection connection;
        connection.setConnectionString(Connection::jetConnectionString(path));
        Query query(connection);
        query.setStatement(std::string(AllArticlesStatement));
        query.open();
        for (int row = 0; row < query.recordCount(); ++row)
            EXPECT_EQ(query.value(row, 2), "body " + query.value(row, 0)) << "entry " << query.value(row, 0);
    } catch (const StoreError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("damaged.mdb"), std::string::npos) << error;
    EXPECT_NE(error.find("257 rows"), std::string::npos) << error;
}

TEST_F(BadFiles, TheSoundFileOpens) {
    EXPECT_EQ(openError(folder.file("sound.mdb")), "(no error)");
}

} // namespace
