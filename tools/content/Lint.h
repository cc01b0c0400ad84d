#pragma once

#include "SourceText.h"

#include <string>
#include <vector>

// The content rules that every entry of the shipped dictionary keeps.
namespace content {

struct LintProblem {
    std::string file;
    std::size_t line = 0;
    std::int64_t id = 0; // 0 when the problem is not tied to one entry
    std::string message;

    std::string text() const; // "file:line: [编号] message"
};

// Shortest run of identical characters that two bodies may not share, and the fewest CJK characters a body
// must hold (both counted with the markup tags removed).
constexpr std::size_t SharedRunLimit = 30;
constexpr std::size_t MinimumCjkCharacters = 120;

// Checks all entries together: repeated 编号; a phrasing (title split at ASCII commas) that repeats anywhere
// among the titles, or is empty; a phrasing that, without a leading "梦见" or "梦到", is missing from its
// body text; two bodies sharing a run of SharedRunLimit characters; a body with fewer than
// MinimumCjkCharacters CJK characters; text that GBK cannot hold; a title over 250 characters.
std::vector<LintProblem> lintEntries(const std::vector<SourceEntry>& entries);

// The body's text without its markup: everything from '<' to the next '>' removed.
std::string stripTags(std::string_view html);

} // namespace content
