#include "Search.h"

namespace {

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence that a lead byte starts (1 for anything that is not a lead byte).
std::size_t sequenceLength(unsigned char byte) {
    if (byte >= 0xF0 && byte <= 0xF7)
        return 4;
    if (byte >= 0xE0)
        return byte <= 0xEF ? 3 : 1;
    if (byte >= 0xC0)
        return 2;
    return 1;
}

// True when the byte at `at` continues a character that starts before it. A continuation byte that no lead
// byte claims (invalid text) counts as a character of its own.
bool insideCharacter(std::string_view text, std::size_t at) {
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const auto byte = static_cast<unsigned char>(text[at - back]);
        if (!isContinuationByte(byte))
            return sequenceLength(byte) > back;
    }
    return false;
}

} // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    std::size_t at = text.find(from);
    while (at != std::string_view::npos) {
        if (isContinuationByte(static_cast<unsigned char>(text[at])) && insideCharacter(text, at)) {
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
