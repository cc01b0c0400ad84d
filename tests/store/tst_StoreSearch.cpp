#include "Search.h"

#include <gtest/gtest.h>

namespace {

struct ReplaceCase {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
};

// One pass, left to right, over the text as it was: no overlaps, and nothing the pass inserts or joins is
// matched again. A match never starts inside a character.
const ReplaceCase ReplaceCases[] = {
    {"梦梦见见", "梦见", "", "梦见"},
    {"aaa", "aa", "", "a"},
    {"aaaa", "aa", "b", "bb"},
    {"abab", "ab", "ab", "abab"},
    {"xax", "a", "aa", "xaax"},
    {"", "梦见", "", ""},
    {"梦见", "", "x", "梦见"},
    {"梦", "\xA6", "!", "梦"}, // 梦 is E6 A2 A6: its last byte is no character of its own
    {"\xA6\xE6\xA2\xA6", "\xA6", "!", "!\xE6\xA2\xA6"}, // a stray byte at the start is a boundary
};

TEST(ReplaceAll, ReplacesEveryOccurrenceInOnePass) {
    for (const ReplaceCase& c : ReplaceCases)
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text << " / " << c.from;
}

struct KeywordCase {
    const char* typed;
    const char* keyword;
};

const KeywordCase KeywordCases[] = {
    {"梦见了蛇", "蛇"}, // phrase 1 goes before phrase 8, which would leave 了
    {"梦见吃鱼", "鱼"},
    {"梦见被狗咬", "狗咬"},
    {"周公解梦蛇", "蛇"}, // phrase 4 before 周公 and 解梦
    {"周公蛇", "蛇"},
    {"做梦梦到水", "水"},
    {"梦梦见见", "梦见"}, // the occurrence that a removal joins stays
    {"周公解梦", ""},
    {"   ", ""},
    {"梦见 大 蛇", "大蛇"},
    {"梦见\u3000蛇", "\u3000蛇"}, // an ideographic space is no stock phrase
    {"请输入搜索关键词", "请输入搜索关键词"},
    {"解释梦见", ""},
    {"梦见了了", "了"},
    {"it's 100%", "it's100%"},
};

TEST(RemoveStockPhrases, RemovesThePhrasesInTableOrder) {
    for (const KeywordCase& c : KeywordCases)
        EXPECT_EQ(RemoveStockPhrases(c.typed), c.keyword) << c.typed;
}

} // namespace
