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

// Words of quantity a phrasing may add that its body need not echo (梦见蚂蚁很多, 梦见一群狗), longest first.
inline constexpr std::u32string_view PhrasingQuantityWords[] = {U"一大群", U"很多", U"好多",
                                                                U"许多",   U"一群", U"成群"};

// At most AttributionPercent percent of the bodies (and never fewer than AttributionFloor) may credit an
// anonymous authority (民间说, 老辈人讲…) for their reading.
constexpr std::size_t AttributionPercent = 25;
constexpr std::size_t AttributionFloor = 1;

struct LintOptions {
    // When not 0, the most bodies a run of RepeatedRunLength characters may appear in, instead of
    // RepeatedRunPercent percent of them (a writer checking their own files against a tighter share).
    std::size_t repeatedRunLimit = 0;
    // Words that stand for each other in a phrasing (content/aliases.txt).
    AliasTable aliases = {};
};

// What the lint counted, for the writers' view of the whole text.
struct LintFigures {
    std::size_t bodies = 0;
    std::size_t attributedBodies = 0; // bodies crediting an anonymous authority
    // Each rule on responsible telling by its short name, with the titles and paragraphs it caught.
    std::vector<std::pair<std::string, std::size_t>> ruleHits;
    struct Run {
        std::string text;
        std::size_t bodies = 0; // bodies holding each of its runs of RepeatedRunLength characters
    };
    std::vector<Run> commonRuns; // the five runs held by the most bodies, each stretched as far as that holds
};

struct LintReport {
    std::vector<LintProblem> problems;
    LintFigures figures;
};

// Checks all entries together:
// - a repeated 编号; a title over 250 characters; text that GBK cannot hold;
// - a phrasing (title split at ASCII commas) that repeats anywhere among the titles, or is empty;
// - a phrasing whose key words are missing from its body text. The key words are what is left of the
//   phrasing after a leading "梦见" or "梦到" and PhrasingQuantityWords: each word of the alias table, and
//   each other CJK character except PhrasingFunctionCharacters. A character must occur somewhere in the
//   body; a word of the table must have its characters there, or one of its group's words as written. A
//   phrasing without such a key word is held to its ASCII words (letters and digits, compared without case)
//   instead; one with neither names no dream;
// - two entries telling the same dream: a phrasing of each that coincide once the leading 梦见/梦到, the
//   quantity words and the particles that do not change the dream (了 的 着 个 一 自己 我 里 到 见 在 把; not
//   被, 和, 上, 中: 被偷 is not 偷) are set aside and each word of the alias table is read as its group;
// - a body with fewer than MinimumCjkCharacters CJK characters; two bodies sharing a run of SharedRunLimit
//   characters; a run of RepeatedRunLength characters in too many bodies (each stretch reported once, with
//   its count per file and a few of the entries);
// - telling that is not responsible, where a pattern can catch it, in the title or a paragraph: a prediction
//   of a baby's sex; a saying credited to old books or the ancients (《周公解梦》 named as the genre is
//   allowed); an investment or gambling hint; a sick person's recovery or decline stated as what the dream
//   means; a political leader or ranked official; a dream read as someone's health; a pregnancy or birth
//   foretold; misfortune or a windfall told as certain; a slighting word for a disability in running prose
//   (outside quotation marks); a foreign proverb sold as an old saying; an anonymous authority credited on a
//   modern topic (a title naming 手机, 外卖, 地铁…);
// - anonymous authority credited in more than AttributionPercent percent of the bodies.
LintReport lintReport(const std::vector<SourceEntry>& entries, const LintOptions& options = {});

// The problems of lintReport().
std::vector<LintProblem> lintEntries(const std::vector<SourceEntry>& entries,
                                     const LintOptions& options = {});

// The body's text without its markup: everything from '<' to the next '>' removed.
std::string stripTags(std::string_view html);

} // namespace content
