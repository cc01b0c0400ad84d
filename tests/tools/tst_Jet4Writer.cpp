// Pieces of the Jet 4 writer whose faults would not show in a round trip: text storage, index keys, and the
// refusals of values a column cannot hold.
#include "EdgeCases.h"

#include <jet4/Text.h>
#include <jet4/Writer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

TEST(Jet4Text, CompressesOnlyWhatEveryReaderDecodes) {
    const struct {
        std::u16string text;
        bool compressed;
    } cases[] = {
        {u"ab", false}, // fewer than 3 characters
        {u"abc", true},
        {u"caf\u00E9", true},           // Latin-1 fits one byte
        {u"\u4E00\u4E01\u4E02", false}, // low byte 00 would read as a mode switch
        {u"\u68A6\u89C1\u732B", false}, // CJK
        {std::u16string(1024, u'a'), true},
        {std::u16string(1025, u'a'), false}, // longer than readers decompress
        {u"a\r\n", true},
    };
    for (const auto& c : cases) {
        std::string stored = jet4::encodeText(c.text, true);
        bool marked = stored.size() >= 2 && stored[0] == '\xFF' && stored[1] == '\xFE';
        EXPECT_EQ(marked, c.compressed) << jet4::utf16ToUtf8(c.text);
        EXPECT_EQ(jet4::decodeText(stored), c.text) << jet4::utf16ToUtf8(c.text);
        EXPECT_EQ(jet4::encodeText(c.text, false).size(), c.text.size() * 2);
    }
    // A compressed value that switches to two-byte mode and back, as Access writes them.
    EXPECT_EQ(jet4::decodeText(bytes({0xFF, 0xFE, 'a', 0x00, 0x2B, 0x73, 0x00, 'b'})), u"a\u732Bb");
}

TEST(Jet4Text, GeneralSortKeysMatchJetsCatalogIndex) {
    // From the ParentIdName index of a database Jet created: "Tables" and "MSysDb".
    EXPECT_EQ(jet4::generalLegacyKey(u"Tables"),
              bytes({0x7F, 0x6D, 0x4A, 0x4C, 0x5E, 0x51, 0x6B, 0x01, 0x00}));
    EXPECT_EQ(jet4::generalLegacyKey(u"MSysDb"),
              bytes({0x7F, 0x60, 0x6B, 0x76, 0x6B, 0x4F, 0x4C, 0x01, 0x00}));
    EXPECT_EQ(jet4::generalLegacyKey(u"a09"), bytes({0x7F, 0x4A, 0x36, 0x48, 0x01, 0x00}));
    EXPECT_THROW(jet4::generalLegacyKey(u"a b"), std::runtime_error);
}

void expectRefusal(std::vector<jet4::ArticleRow> rows, const std::string& message) {
    try {
        writeEdgeCase({"refused", std::move(rows)});
        ADD_FAILURE() << "written, expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

TEST(Jet4Writer, RefusesValuesTheTableCannotHold) {
    expectRefusal({{1, std::string(251, 'a'), "00"}},
                  "row 1, column 标题: text of 251 characters is longer than 250");
    expectRefusal({{1,
                    "\xEF\xBB\xBF"
                    "title",
                    "00"}},
                  "column 标题: the text starts with U+FEFF");
    expectRefusal({{1, "t",
                    "\xEF\xBB\xBF"
                    "00"}},
                  "column 内容: the text starts with U+FEFF");
    expectRefusal({{1, "\xC3\x28", "00"}}, "column 标题: invalid UTF-8");
    expectRefusal({{2, "a", "00"}, {2, "b", "00"}}, "must ascend by 编号: 2 follows 2");
    expectRefusal({{5, "a", "00"}, {3, "b", "00"}}, "must ascend by 编号: 3 follows 5");
}

TEST(Jet4Writer, RefusesDuplicateKeysInUniqueIndexes) {
    jet4::TableSchema t;
    t.name = "MSysObjects";
    jet4::Column id;
    id.name = "Id";
    id.flags = jet4::ColumnFlag::Fixed | jet4::ColumnFlag::Updatable;
    t.columns = {id};
    t.indexes = {{"Id", {0}, jet4::IndexFlag::Always | jet4::IndexFlag::Unique, 1}};
    std::vector<jet4::Row> rows = {{std::int64_t(7)}, {std::int64_t(7)}};
    std::size_t next = 0;
    std::vector<jet4::TableInput> tables = {{t, [&](jet4::Row& r) {
                                                 if (next >= rows.size())
                                                     return false;
                                                 r = rows[next++];
                                                 return true;
                                             }}};
    jet4::MemoryPageSink sink;
    EXPECT_THROW(
        {
            try {
                jet4::writeDatabase({}, tables, sink);
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("two rows share one value of the unique index Id"),
                          std::string::npos)
                    << e.what();
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
