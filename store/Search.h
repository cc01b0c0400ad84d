#pragma once

#include <array>
#include <string>
#include <string_view>

// The statements the window runs on the list query, and the keyword that its search box derives from what the
// user typed. Plain UTF-8 text; nothing here throws except std::bad_alloc.

// The refresh: every entry, highest 编号 first.
inline constexpr std::string_view RefreshStatement = "Select 编号,标题,内容 from Article order by 编号 desc";

// Every entry in the table's own order (the first query at start-up, and the list after a search found
// nothing).
inline constexpr std::string_view AllArticlesStatement = "Select * from Article";

// The title search: every column of the rows whose 标题 contains the keyword. The keyword is the value of the
// one placeholder and never becomes statement text; the wildcards are joined to it here, so a "%" or "_" the
// user typed keeps its wildcard meaning (any run of characters, any one character). A NULL title never
// matches.
inline constexpr std::string_view TitleSearchStatement =
    "Select * from Article where 标题 like '%' || ? || '%'";

// The stock phrases removed from the search text, in the order they are removed.
inline constexpr std::array<std::string_view, 11> StockPhrases = {
    "梦见了", "梦见吃", "梦见被", "周公解梦", "周公", "解梦", "做梦", "梦见", "梦到", "解释", " ",
};

// Replaces every occurrence of `from` in `text` by `to`, scanning left to right and going on right after each
// occurrence in the text as it was, so occurrences never overlap and neither inserted text nor text joined by
// a removal is looked at again. A match only starts on a UTF-8 character boundary (never on a continuation
// byte). An empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The search keyword for what the user typed: each stock phrase in order, one ReplaceAll pass each, removed.
// The result may be empty (then the title search finds every entry with a title).
std::string RemoveStockPhrases(std::string_view typed);
