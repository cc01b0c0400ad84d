// Databases at the edges of the format: the structural checker accepts them, and both the project's reader
// and mdbtools give back exactly the rows they were written from.
#include "ArticleReadBack.h"
#include "EdgeCases.h"
#include "MdbTools.h"

#include <jet4/Checker.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string show(const std::optional<std::string>& v) {
    // Values are cut to 40 bytes so that long memos keep the failure message readable.
    return v ? "\"" + v->substr(0, 40) + "\"" : "NULL";
}

// Every TEST_P below runs once for each case from edgeCases().
class EdgeCaseTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCaseTest, CheckerAcceptsTheFile) {
    jet4::JetFile file(writeEdgeCase(GetParam()));
    jet4::CheckResult result = jet4::checkDatabase(file);
    // Each problem becomes its own failure, so all of them are shown, not only the first.
    for (const auto& p : result.problems)
        ADD_FAILURE() << p;
}

TEST_P(EdgeCaseTest, OwnReaderGivesBackTheRows) {
    // Rows are compared by position, so the reader must return them in the order they were
    // written.
    ArticleTable t = readArticleTable(jet4::JetFile(writeEdgeCase(GetParam())));
    const auto& want = GetParam().rows;
    ASSERT_EQ(t.values.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t.values[i].id, want[i].id);
        EXPECT_EQ(t.values[i].title, want[i].title) << "编号 " << want[i].id;
        EXPECT_EQ(t.values[i].content, want[i].content) << "编号 " << want[i].id;
    }
}

TEST_P(EdgeCaseTest, MdbtoolsGivesBackTheRows) {
    TemporaryFolder folder;
    std::string path = folder.path("edge.mdb");
    auto bytes = writeEdgeCase(GetParam());
    // mdb-json reads a path, so the bytes are written to a file in a temporary folder first.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    MdbJsonResult read = readWithMdbJson(path, "Article");
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.errors, "");
    const auto& want = GetParam().rows;
    ASSERT_EQ(read.rows.size(), want.size());
    // mdbtools cannot tell an empty text from NULL: it reports both as NULL.
    auto asMdbtools = [](const std::optional<std::string>& v) { return v && v->empty() ? std::nullopt : v; };
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto& got = read.rows[i];
        // parseObject keeps numbers as text, so the id is compared as its decimal form, e.g. -5 as
        // "-5".
        EXPECT_EQ(got["编号"], std::to_string(want[i].id));
        // A column that mdb-json leaves out is inserted by operator[] as nullopt, so it compares
        // equal to an expected NULL.
        EXPECT_EQ(got["标题"], asMdbtools(want[i].title))
            << "编号 " << want[i].id << ": " << show(got["标题"]) << " vs " << show(want[i].title);
        EXPECT_EQ(got["内容"], asMdbtools(want[i].content)) << "编号 " << want[i].id;
    }
}

TEST_P(EdgeCaseTest, SameInputGivesSameBytes) {
    // The file must depend on the rows alone; anything taken from the clock or memory would make
    // two writes differ.
    EXPECT_EQ(writeEdgeCase(GetParam()), writeEdgeCase(GetParam()));
}

// gtest accepts only letters, digits and underscores in parameter names, so "page-full" becomes
// "page_full".
INSTANTIATE_TEST_SUITE_P(Jet4, EdgeCaseTest, ::testing::ValuesIn(edgeCases()), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
});

// Throws for an unknown name, so a renamed case fails its tests instead of checking nothing.
const EdgeCase& edgeCase(const std::string& name) {
    for (const auto& e : edgeCases())
        if (e.name == name)
            return e;
    throw std::runtime_error("no edge case " + name);
}

// How each memo is stored: inline (80), in one LVAL row (40) or in a chain (00), by its stored byte length.
TEST(EdgeCaseLayout, MemoStorageFollowsTheLengthLimits) {
    jet4::JetFile file(writeEdgeCase(edgeCase("memos")));
    ArticleTable t = readArticleTable(file);
    const struct {
        std::int32_t id;
        int type; // -1: NULL
        std::size_t chainRows;
    } expected[] = {
        {1, -1, 0},   {3, 0x80, 0},                // 64 bytes inline
        {4, 0x40, 0}, {5, 0x40, 0},                // 66 and 4076 bytes in one row
        {6, 0x00, 2}, {7, 0x00, 2},                // 4078 and 8144 bytes: two chunks
        {8, 0x00, 5}, {9, 0x00, 5}, {10, 0x00, 2}, // 19328, 20000 and 6000 bytes
    };
    const jet4::ColumnInfo& memo = *t.def.column(2);
    for (const auto& e : expected) {
        // The row is found by id, so this check does not depend on the reader's row order.
        std::size_t i = 0;
        while (i < t.values.size() && t.values[i].id != e.id)
            ++i;
        ASSERT_LT(i, t.values.size());
        // A NULL memo has no stored bytes; any other has at least the 12-byte header whose byte 3
        // is the storage type.
        auto [slot, size] = jet4::variableSlot(memo, t.rows[i]);
        if (e.type < 0) {
            EXPECT_EQ(size, 0u) << e.id;
            continue;
        }
        ASSERT_GE(size, 12u) << e.id;
        EXPECT_EQ(slot[3], e.type) << "编号 " << e.id;
        if (e.type == 0x00) {
            std::size_t rows = 0;
            // The header's offset 4 holds the first row's pg_row, and each chain row begins with
            // the pg_row of the next, 0 ending the chain. For id 6, 2039 characters make 4078
            // bytes, which need two rows.
            for (std::uint32_t at = jet4::get32(slot + 4); at; ++rows) {
                const std::uint8_t* p = file.page(at >> 8);
                auto spans = jet4::rowSpans(p, at >> 8);
                at = jet4::get32(p + spans[at & 0xFF].start);
            }
            EXPECT_EQ(rows, e.chainRows) << "编号 " << e.id;
        }
    }
}

struct Shape {
    std::uint8_t rootType; // 03 node, 04 leaf
    std::size_t dataPages; // Article's owned pages
    std::uint8_t ownedMapType;
};

Shape shapeOf(const std::string& name) {
    jet4::JetFile file(writeEdgeCase(edgeCase(name)));
    ArticleTable t = readArticleTable(file);
    Shape s;
    // Byte 0 of the index root page tells a node from a leaf.
    s.rootType = file.page(t.def.realIndexes.at(1).root)[0];
    s.dataPages = jet4::readUsageMap(file, t.def.ownedMap).size();
    const std::uint8_t* mapPage = file.page(t.def.ownedMap >> 8);
    // The first byte of the owned map's row is its map type, which EdgeCases.cpp ties to more than
    // 512 data pages for type 1.
    s.ownedMapType = mapPage[jet4::rowSpans(mapPage, t.def.ownedMap >> 8).at(t.def.ownedMap & 0xFF).start];
    return s;
}

TEST(EdgeCaseLayout, PagesLeavesAndMapsSplitAtTheirLimits) {
    const struct {
        const char* name;
        std::uint8_t rootType;
        // A 0 skips the page count, except for no-rows, whose 0 is checked as an exact count.
        std::size_t dataPages; // 0: only more than 512 matters
        std::uint8_t ownedMapType;
    } cases[] = {
        {"no-rows", 0x04, 0, 0},   {"page-full", 0x04, 1, 0},          {"page-full-plus-one", 0x04, 2, 0},
        {"leaf-full", 0x04, 0, 0}, {"leaf-full-plus-one", 0x03, 0, 0}, {"over-512-data-pages", 0x03, 0, 1},
    };
    for (const auto& c : cases) {
        Shape s = shapeOf(c.name);
        EXPECT_EQ(s.rootType, c.rootType) << c.name;
        EXPECT_EQ(s.ownedMapType, c.ownedMapType) << c.name;
        // Only this case is checked with a lower bound, as its exact page count is not fixed here.
        if (std::string(c.name) == "over-512-data-pages") {
            EXPECT_GT(s.dataPages, 512u);
        } else if (c.dataPages || std::string(c.name) == "no-rows") {
            EXPECT_EQ(s.dataPages, c.dataPages) << c.name;
        }
    }
}

} // namespace
