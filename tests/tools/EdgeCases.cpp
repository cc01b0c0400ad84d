#include "EdgeCases.h"

namespace {

using jet4::ArticleRow;

// Each character of `unit` (UTF-8), repeated until the text holds `count` characters.
std::string repeat(const std::string& unit, std::size_t count) {
    std::string out;
    std::size_t perUnit = 0;
    for (unsigned char c : unit)
        perUnit += (c & 0xC0) != 0x80;
    for (std::size_t n = 0; n < count; n += perUnit)
        out += unit;
    // trim to exactly `count` characters
    std::size_t chars = 0, i = 0;
    for (; i < out.size(); ++i)
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80 && chars++ == count)
            break;
    return out.substr(0, i);
}

std::string hexText(std::size_t chars) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < chars; ++i)
        out += digits[(i * 7 + i / 16) % 16];
    return out;
}

ArticleRow row(std::int32_t id, std::optional<std::string> title, std::optional<std::string> content) {
    return ArticleRow{id, std::move(title), std::move(content)};
}

std::vector<ArticleRow> numbered(std::size_t count, const std::optional<std::string>& title,
                                 const std::optional<std::string>& content) {
    std::vector<ArticleRow> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(row(static_cast<std::int32_t>(i + 1), title, content));
    return rows;
}

std::vector<EdgeCase> makeCases() {
    const std::string cjk = "梦见一条龙在天上飞";
    // Rows with NULL title and content take 15 bytes plus a 2-byte offset: 240 fill a data page.
    const std::size_t rowsPerPage = (4096 - 14) / 17;
    // 9-byte index entries: 401 fill a leaf.
    const std::size_t entriesPerLeaf = (4096 - 0x1E0) / 9;
    return {
        {"no-rows", {}},
        {"one-row", {row(31448, "梦见母亲,梦到妈妈", "3008CC0F0313418747D3423264FB41D7")}},
        {"titles",
         {row(1, std::nullopt, "00"), row(3, "梦", "00"), row(4, "ab", "00"),
          row(5, "Dream of a river", "00"), row(6, "caf\xC3\xA9 na\xC3\xAFve", "00"), row(7, cjk, "00"),
          row(8, "一二三", "00"), row(9, "\xE4\xB8\x80", "00"), row(10, "嬀嬁 一 mixed 一", "00"),
          row(11, "梦见母亲\r\n", "00"), row(12, "ends with CR LF\r\n", "00"),
          row(13, repeat("梦", 250), "00"), row(14, repeat("a", 250), "00"),
          row(15, repeat("一a", 250), "00")}},
        {"memos",
         {row(1, "null", std::nullopt), row(3, "32 chars, inline", hexText(32)),
          row(4, "33 chars, one LVAL row", hexText(33)),
          row(5, "2038 chars, largest single row", hexText(2038)),
          row(6, "2039 chars, a chain", hexText(2039)), row(7, "4072 chars", hexText(4072)),
          row(8, "9664 chars", hexText(9664)), row(9, "10000 chars", hexText(10000)),
          row(10, "CJK memo", repeat("梦见一片海", 3000))}},
        // mdbtools reports an empty text as NULL, so the empty values have a file of their own.
        {"empty-text", {row(1, "", "00"), row(2, "memo", ""), row(3, "", "")}},
        {"ids",
         {row(-5, "negative", "00"), row(1, "one", "00"), row(255, "255", "00"), row(256, "256", "00"),
          row(65536, "65536", "00"), row(2147483647, "largest", "00")}},
        {"page-full", numbered(rowsPerPage, std::nullopt, std::nullopt)},
        {"page-full-plus-one", numbered(rowsPerPage + 1, std::nullopt, std::nullopt)},
        {"leaf-full", numbered(entriesPerLeaf, "t", "00")},
        {"leaf-full-plus-one", numbered(entriesPerLeaf + 1, "t", "00")},
        // Seven rows of 250 CJK characters fill a data page: more than 512 data pages, so the table's owned
        // map is of type 1, and the index has a node above ten leaves.
        {"over-512-data-pages", numbered(3700, repeat(cjk, 250), hexText(100))},
    };
}

} // namespace

const std::vector<EdgeCase>& edgeCases() {
    static const std::vector<EdgeCase> cases = makeCases();
    return cases;
}

std::vector<std::uint8_t> writeEdgeCase(const EdgeCase& edge) {
    jet4::MemoryPageSink sink;
    jet4::writeArticleDatabase(jet4::articlesFrom(edge.rows), sink);
    return sink.bytes;
}
