#include "Search.h"

namespace {

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    std::size_t at = text.find(from);
    while (at != std::string_view::npos) {
        if (isContinuationByte(static_cast<unsigned char>(text[at]))) {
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

std::string RemoveStockPhrases(std::string_view typed)
{
    std::string keyword(typed);
    for (std::string_view phrase : StockPhrases)
        keyword = ReplaceAll(keyword, phrase, {});
    return keyword;
}
