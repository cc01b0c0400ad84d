// Pieces of the Jet 4 writer whose faults would not show in a round trip: text storage, UTF-8 decoding,
// index keys, and the refusals of values a column cannot hold.
#include "EdgeCases.h"

#include <jet4/Text.h>
#include <jet4/Writer.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Builds a string from byte values written as ints, so expected keys and stored text can be given
// in hex; each value is narrowed to char, so 0xFF lands as the byte FF.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// A value counts as compressed when it starts with FF FE, and every case must decode back to its
// text. With compression off, the size is two bytes per UTF-16 unit. The 1024/1025 pair pins the
// longest text that is still compressed.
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

// Each key is 7F, then one byte per character, then 01 00, so the three characters of "a09" give a
// six-byte key. A space has no byte in this sort order, so the call throws.
TEST(Jet4Text, GeneralSortKeysMatchJetsCatalogIndex) {
    // From the ParentIdName index of a database Jet created: "Tables" and "MSysDb".
    EXPECT_EQ(jet4::generalLegacyKey(u"Tables"),
              bytes({0x7F, 0x6D, 0x4A, 0x4C, 0x5E, 0x51, 0x6B, 0x01, 0x00}));
    EXPECT_EQ(jet4::generalLegacyKey(u"MSysDb"),
              bytes({0x7F, 0x60, 0x6B, 0x76, 0x6B, 0x4F, 0x4C, 0x01, 0x00}));
    EXPECT_EQ(jet4::generalLegacyKey(u"a09"), bytes({0x7F, 0x4A, 0x36, 0x48, 0x01, 0x00}));
    EXPECT_THROW(jet4::generalLegacyKey(u"a b"), std::runtime_error);
}

// utf8ToUtf32 turns every ill-formed byte into its own U+FFFD, so the four bytes past U+10FFFF
// give four. decodeUtf8 at offset 0 reports only the fault of the first sequence. Well-formed text
// must round-trip through UTF-16, while utf8ToUtf16 throws on any fault instead of substituting.
TEST(Jet4Text, DecodesEachIllFormedByteAsOneReplacementCharacter) {
    const struct {
        std::string text;
        std::u32string codes;
        jet4::Utf8Fault firstFault;
    } cases[] = {
        {"a", U"a", jet4::Utf8Fault::None},
        {"\xE6\xA2\xA6", U"\u68A6", jet4::Utf8Fault::None},
        {"\xF0\x9F\x98\x80", U"\U0001F600", jet4::Utf8Fault::None},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF", jet4::Utf8Fault::None},
        {"\xA6x", U"\uFFFDx", jet4::Utf8Fault::BadLead},         // continuation byte first
        {"\xC0\x80", U"\uFFFD\uFFFD", jet4::Utf8Fault::BadLead}, // overlong two-byte form
        {"\xFF", U"\uFFFD", jet4::Utf8Fault::BadLead},
        {"\xE6\xA2", U"\uFFFD\uFFFD", jet4::Utf8Fault::Truncated},             // cut short by the end
        {"\xE6\xA2x", U"\uFFFD\uFFFDx", jet4::Utf8Fault::BadSequence},         // cut short by another byte
        {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD", jet4::Utf8Fault::BadSequence}, // overlong three-byte form
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", jet4::Utf8Fault::BadSequence}, // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", jet4::Utf8Fault::BadSequence}, // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jet4::utf8ToUtf32(c.text), c.codes) << testing::PrintToString(c.text);
        EXPECT_EQ(jet4::decodeUtf8(c.text, 0).fault, c.firstFault) << testing::PrintToString(c.text);
        if (c.firstFault == jet4::Utf8Fault::None) {
            EXPECT_EQ(jet4::utf16ToUtf8(jet4::utf8ToUtf16(c.text)), c.text);
        } else {
            EXPECT_THROW(jet4::utf8ToUtf16(c.text), std::runtime_error) << testing::PrintToString(c.text);
        }
    }
    // At the end of the text, here offset 1 of "a", decodeUtf8 reports a size of 0.
    EXPECT_EQ(jet4::decodeUtf8("a", 1).size, 0u);
}

jet4::Value integer(std::int64_t value) {
    return value;
}
jet4::Value text(const char* value) {
    return std::string(value);
}

// Every list is ascending with NULL first. Each key must compare above the previous one as a byte
// string when ascending and below it when descending. The text list puts digits first and orders
// "a" < "AB" < "b" < "Z", so letter case does not decide the order.
TEST(Jet4IndexKey, KeysSortAsTheirValues) {
    using jet4::ColumnType;
    const struct {
        ColumnType type;
        std::vector<jet4::Value> ascending; // NULL first, then the values in order
    } cases[] = {
        {ColumnType::Long,
         {{}, integer(INT32_MIN), integer(-1), integer(0), integer(1), integer(256), integer(INT32_MAX)}},
        {ColumnType::Int16,
         {{}, integer(INT16_MIN), integer(-1), integer(0), integer(255), integer(INT16_MAX)}},
        {ColumnType::Byte, {{}, integer(0), integer(1), integer(128), integer(255)}},
        {ColumnType::Text, {{}, text("0"), text("9"), text("a"), text("AB"), text("b"), text("Z")}},
    };
    for (const auto& c : cases) {
        for (bool ascending : {true, false}) {
            std::optional<std::string> previous;
            for (const jet4::Value& v : c.ascending) {
                auto key = jet4::indexKeyPart(c.type, jet4::LcidGeneral, v, ascending);
                ASSERT_TRUE(key);
                if (previous) {
                    EXPECT_EQ(*previous < *key, ascending)
                        << static_cast<int>(c.type) << ": " << testing::PrintToString(*previous) << " / "
                        << testing::PrintToString(*key);
                }
                previous = key;
            }
        }
    }
    // An ascending Long 1 is 7F, then 80 00 00 01: the value big-endian with its sign bit flipped,
    // which lets INT32_MIN sort first in the loop above.
    EXPECT_EQ(jet4::indexKeyPart(ColumnType::Long, jet4::LcidGeneral, std::int64_t(1), true),
              bytes({0x7F, 0x80, 0x00, 0x00, 0x01}));
    // A descending NULL is the single byte FF, consistent with the loop's demand that it compare
    // above every descending key after it.
    EXPECT_EQ(jet4::indexKeyPart(ColumnType::Long, jet4::LcidGeneral, jet4::Value(), false), bytes({0xFF}));
    // No known encoding: text in another sort order, and types without one.
    EXPECT_FALSE(jet4::indexKeyPart(ColumnType::Text, jet4::LcidChinesePrc, std::string("a"), true));
    EXPECT_FALSE(jet4::indexKeyPart(ColumnType::Memo, jet4::LcidGeneral, std::string("a"), true));
    EXPECT_FALSE(jet4::indexKeyPart(ColumnType::Double, jet4::LcidGeneral, 1.5, true));
}

// Writes an edge-case database holding the given Article rows, and passes only if a
// std::runtime_error whose message contains `message` is thrown.
void expectRefusal(std::vector<jet4::ArticleRow> rows, const std::string& message) {
    try {
        writeEdgeCase({"refused", std::move(rows)});
        ADD_FAILURE() << "written, expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

TEST(Jet4Writer, RefusesValuesTheTableCannotHold) {
    // Rows are counted from 1 in the message. Titles are limited to 250 characters, and a BOM at
    // the start of either text column or ill-formed UTF-8 is refused, naming the column.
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
    // 编号 must strictly ascend: an equal id is refused as well as a smaller one, and the message
    // gives both values in row order.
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
    // The row source fills r and returns true while rows remain, then false. `next` is captured by
    // reference so each call moves on, and both rows carry Id 7.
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
