#include "Search.h"

#include <jet4/Text.h>

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Where the character that the scan has reached starts. Matches are found left to right, so each check
    // decodes on from the last; an ill-formed byte counts as a character of its own.
    std::size_t character = 0;
    auto startsCharacter = [&](std::size_t at) {
        while (character < at)
            character += jet4::decodeUtf8(text, character).size;
        return character == at;
    };
    std::size_t done = 0;
    std::size_t at = text.find(from);
    while (at != std::string_view::npos) {
        if (!startsCharacter(at)) {
            at = text.find(from, at + 1);
            continue;
        }
        out.append(text, done, at - done);
        out.append(to);
        done = at + from.size();
        at = text.find(from, done);
    }
    out.append(text, done);
    return out;
}

std::string RemoveStockPhrases(std::string_view typed) {
    std::string keyword(typed);
    for (std::string_view phrase : StockPhrases)
        keyword = ReplaceAll(keyword, phrase, {});
    return keyword;
}
