#pragma once

#include "SourceText.h"

#include <string>
#include <string_view>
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

// A run of RepeatedRunLength characters (tags removed) may appear in at most RepeatedRunPercent percent of
// the bodies, counting each body once, and never fewer than RepeatedRunFloor bodies (so a small set of
// entries is not held to a fraction of one body).
constexpr std::size_t RepeatedRunLength = 8;
constexpr std::size_t RepeatedRunPercent = 2;
constexpr std::size_t RepeatedRunFloor = 2;

// The characters of a phrasing that are not key words: particles and the like, which a body may word
// differently (了/的, 和/跟, 自己…).
constexpr std::u32string_view PhrasingFunctionCharacters = U"了的和跟与同着在被把个一自己我里上中到见";

struct LintOptions {
    // When not 0, the most bodies a run of RepeatedRunLength characters may appear in, instead of
    // RepeatedRunPercent percent of them (a writer checking their own files against a tighter share).
    std::size_t repeatedRunLimit = 0;
};

// Checks all entries together:
// - a repeated 编号; a title over 250 characters; text that GBK cannot hold;
// - a phrasing (title split at ASCII commas) that repeats anywhere among the titles, or is empty;
// - a phrasing whose key words are missing from its body text. The key words are the CJK characters of the
//   phrasing after a leading "梦见" or "梦到", except PhrasingFunctionCharacters; each must occur somewhere
//   in the body. A phrasing without such a character is held to its ASCII words (letters and digits, compared
//   without case) instead; one with neither names no dream;
// - a body with fewer than MinimumCjkCharacters CJK characters; two bodies sharing a run of SharedRunLimit
//   characters; a run of RepeatedRunLength characters in too many bodies (each stretch reported once, with
//   its count per file and a few of the entries);
// - telling that is not responsible, where a pattern can catch it, in the title or a paragraph: a prediction
//   of a baby's sex; a saying credited to old books or the ancients (《周公解梦》 named as the genre is
//   allowed); an investment or gambling hint; a sick person's recovery or decline stated as what the dream
//   means; a political leader or ranked official.
std::vector<LintProblem> lintEntries(const std::vector<SourceEntry>& entries,
                                     const LintOptions& options = {});

// The body's text without its markup: everything from '<' to the next '>' removed.
std::string stripTags(std::string_view html);

} // namespace content
