#include "Lint.h"

#include "Articles.h"

#include <jet4/Text.h>
#include <text/Gbk.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <unordered_map>

namespace content {

std::string LintProblem::text() const {
    std::string out = line ? where(file, line) : file;
    out += ": ";
    if (id)
        out += "[" + std::to_string(id) + "] ";
    return out + message;
}

std::string stripTags(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool inTag = false;
    for (char c : html) {
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

std::u32string codePoints(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char32_t>(code);
        i += length;
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return jet4::utf16ToUtf8(units);
}

bool isCjk(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

std::vector<std::string> splitPhrasings(const std::string& title) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = title.find(',', start);
        out.push_back(title.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

std::string withoutDreamPrefix(const std::string& phrasing) {
    for (const char* prefix : {"梦见", "梦到"}) {
        std::string_view p(prefix);
        if (phrasing.compare(0, p.size(), p) == 0)
            return phrasing.substr(p.size());
    }
    return phrasing;
}

bool isAsciiWordCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char32_t asciiLower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// What a phrasing's key words lack in the body: each CJK key character the body text does not hold, or,
// for a phrasing without CJK key characters, each of its ASCII words (letters and digits, compared without
// case) the body does not hold. `named` is false when the phrasing has no key word at all.
struct MissingKeyWords {
    bool named = false;
    std::u32string missing; // the characters and words, separated by "、"
};

MissingKeyWords missingKeyWords(std::u32string_view phrasing, std::u32string_view body) {
    MissingKeyWords out;
    std::u32string seen;
    for (char32_t c : phrasing) {
        if (!isCjk(c) || PhrasingFunctionCharacters.find(c) != std::u32string_view::npos)
            continue;
        out.named = true;
        if (body.find(c) == std::u32string_view::npos && seen.find(c) == std::u32string::npos) {
            seen += c;
            if (!out.missing.empty())
                out.missing += U'、';
            out.missing += c;
        }
    }
    if (out.named)
        return out;
    std::u32string lowerBody(body);
    std::transform(lowerBody.begin(), lowerBody.end(), lowerBody.begin(), asciiLower);
    for (std::size_t k = 0; k < phrasing.size();) {
        if (!isAsciiWordCharacter(phrasing[k])) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < phrasing.size() && isAsciiWordCharacter(phrasing[end]))
            ++end;
        std::u32string word(phrasing.substr(k, end - k));
        std::transform(word.begin(), word.end(), word.begin(), asciiLower);
        out.named = true;
        if (lowerBody.find(word) == std::u32string::npos) {
            if (!out.missing.empty())
                out.missing += U'、';
            out.missing += phrasing.substr(k, end - k);
        }
        k = end;
    }
    return out;
}

// The responsible-telling rules that a pattern can catch. Each pattern is searched in one paragraph's text
// (tags removed) and in the title; the text it matched is quoted with a little of its surroundings.
struct ResponsibilityRule {
    const char* what; // "the body <what>"
    std::wregex pattern;
    std::wregex subject; // with `pieces` other than Whole: the pattern counts only in a piece matching this
    enum Pieces { Whole, Sentences, Clauses } pieces = Whole;
    // Characters of which every match (of `subject` when there is one, else of `pattern`) holds at least one:
    // text without any of them is not searched.
    std::wstring anchors;
};

const std::vector<ResponsibilityRule>& responsibilityRules() {
    constexpr auto flags = std::regex::ECMAScript | std::regex::optimize;
    // After the sex a prediction names: not the start of another word (男性, 女人, 男友, 女士…).
    static const std::wstring notAnotherWord = L"(?![性人士友方生同伴客神仆王主装鞋色贵长老演])";
    static const std::vector<ResponsibilityRule> rules = [] {
        std::vector<ResponsibilityRule> r;
        r.push_back(
            {"predicts a baby's sex (folk readings here never tell a child's sex)",
             std::wregex(L"(主|预示|预兆|兆示|应在|解为|说是|认为是|以为是|多半是|必|定|将)(会|要)?(喜|早)?"
                         L"(生|怀上|怀|得|添)(个|一个|一位)?(男|女|贵子|千金|儿子|女儿|麟儿|公子)" +
                             notAnotherWord + L"|多生[男女]" + notAnotherWord +
                             L"|[男女]胎|生?[男女][孩婴娃丁]?之[兆象征]|怀(的是|上|了)?个?[男女][孩婴娃胎]"
                             L"|胎儿(是|为)[男女]|弄璋|弄瓦",
                         flags),
             {},
             ResponsibilityRule::Whole,
             L"男女子金儿弄"});
        r.push_back(
            {"credits a saying to an old book or to the ancients (write it as what folk tradition says)",
             std::wregex(
                 L"古书(上|中|里)?(多|常|常常|也|都|有|所)?(云|说|讲|载|记|曰|称|言|提|写|以为|认为|“)"
                 L"|(旧书|老书|医书|相书|史书)(上|中|里)?(多|常|也|有|所)?(云|说|讲|载|记|曰|称|言|提|写)"
                 L"|古籍|典籍|相书|(^|[^依仍照还都也])旧说|古人(云|曰|言|有云|有言|说|讲|道)"
                 L"|古人(以为|认为|相信)[“：]|古语(云|说|有云|道)|据记载|《(?!周公解梦》)[^》]*》",
                 flags),
             {},
             ResponsibilityRule::Whole,
             L"古书籍说载《"});
        r.push_back(
            {"gives an investment or gambling hint (read such dreams as hopes and worries, not advice)",
             std::wregex(
                 L"买入|抄底|加仓|满仓|补仓|建仓|梭哈|稳赚|包赚|必赚|必涨|中奖之兆"
                 L"|(^|[^不勿莫别忌未])(宜|可以|可|不妨|适合|值得|正好|大胆)(去|多|趁机|及时|放手)?"
                 L"(投资(?!自己|时间|学习|感情)|炒股|买股|买彩票|买基金|入市|进场|押注|下注|赌一把|搏一把"
                 L"|博一把|试试手气|小赌)"
                 L"|(股票|股价|股市|基金|大盘|币价|房价|金价)(会|将|要|必|定|一定)大?(涨|升|翻倍)"
                 L"|(会|能|必|将|有望|可望)中大?奖",
                 flags),
             {},
             ResponsibilityRule::Whole,
             L"入底仓哈赚涨奖资股票基场注赌搏博气升倍"});
        r.push_back(
            {"gives an investment or gambling hint (read such dreams as hopes and worries, not advice)",
             std::wregex(L"(^|[^不])宜|不妨|适合|有利|回报|获利|赚钱|盈利|止损|收手|观望|加码|保守|稳妥|"
                         L"见好就收|出手|入场",
                         flags),
             std::wregex(L"投资(?!自己|时间|学习|感情)|理财|炒股|股票|股市|基金|期货|彩票|赌(?!气)", flags),
             ResponsibilityRule::Clauses, L"投理炒股基期彩赌"});
        r.push_back(
            {"states a sick person's outcome as fact (say what folk tradition says, and send real worries to "
             "a doctor)",
             std::wregex(
                 L"(^|[^不非别并勿未无没])(主|预示|预兆|兆示|必|将|可望|有望|即将|不久|很快|定能|定会)"
                 L"[^，、]{0,8}(痊愈|好转|康复|病愈|病根|不治|病除|病退|病危|难愈|病好|去病|除病|转危为安"
                 L"|大限|寿终|一病不起|渐愈|将愈|即愈|可愈|得愈|治愈|回春|见好|加重|恶化|消退)",
                 flags),
             std::wregex(L"病人|患者|病者|病中|久病|有病的人|生病的人|卧病|抱病|病重的人|重病的人|多病"
                         L"|带病|病号|病床上的人|病体|病情|病痛",
                         flags),
             ResponsibilityRule::Sentences, L"病患"});
        r.push_back({"names a political figure (no entries about leaders or ranked officials)",
                     std::wregex(L"国家领导|领导人|国家主席|总书记|总统(?!套)|总理(?!事)|首相|元首|政要|"
                                 L"政治局|(^|[^节俭])省长(?![途期远久])"
                                 L"|(^|[^会])主席(?!台)",
                                 flags),
                     {},
                     ResponsibilityRule::Whole,
                     L"领席总首政省"});
        return r;
    }();
    return rules;
}

std::wstring wide(std::u32string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u32string narrow(std::wstring_view text) {
    return std::u32string(text.begin(), text.end());
}

// The sentences of a text, cut after 。！？； and their ASCII forms; or its clauses, cut after ，、： too.
std::vector<std::wstring> pieces(const std::wstring& text, bool clauses) {
    std::vector<std::wstring> out;
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        wchar_t c = text[k];
        if (c == L'。' || c == L'！' || c == L'？' || c == L'；' || c == L'!' || c == L'?' || c == L';' ||
            (clauses && (c == L'，' || c == L'、' || c == L'：' || c == L',' || c == L':'))) {
            out.push_back(text.substr(start, k + 1 - start));
            start = k + 1;
        }
    }
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

// Each place in `text` that breaks a responsibility rule: the rule's description and the matched text with
// up to six characters either side.
std::vector<std::pair<const char*, std::string>> responsibilityProblems(std::u32string_view text) {
    std::vector<std::pair<const char*, std::string>> out;
    const std::wstring all = wide(text);
    for (const ResponsibilityRule& rule : responsibilityRules()) {
        if (all.find_first_of(rule.anchors) == std::wstring::npos)
            continue;
        std::vector<std::wstring> parts = rule.pieces == ResponsibilityRule::Whole
                                              ? std::vector<std::wstring>{all}
                                              : pieces(all, rule.pieces == ResponsibilityRule::Clauses);
        for (const std::wstring& piece : parts) {
            if (rule.pieces != ResponsibilityRule::Whole &&
                (piece.find_first_of(rule.anchors) == std::wstring::npos ||
                 !std::regex_search(piece, rule.subject)))
                continue;
            std::wsmatch m;
            if (!std::regex_search(piece, m, rule.pattern))
                continue;
            std::size_t from = static_cast<std::size_t>(m.position(0));
            std::size_t to = from + static_cast<std::size_t>(m.length(0));
            from = from > 6 ? from - 6 : 0;
            to = std::min(piece.size(), to + 6);
            out.push_back({rule.what, toUtf8(narrow(std::wstring_view(piece).substr(from, to - from)))});
            break; // one report per rule and paragraph
        }
    }
    // Two rules with one description (the investment patterns) report a paragraph once.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return std::string_view(a.first) == b.first; }),
              out.end());
    return out;
}

// Calls visit(hash, position) for every run of `length` characters in `text`, in order, with a rolling hash
// of the run: equal runs have equal hashes.
template <typename Visit> void forEachRun(const std::u32string& text, std::size_t length, Visit&& visit) {
    if (length == 0 || text.size() < length)
        return;
    constexpr std::uint64_t base = 1000003;
    std::uint64_t top = 1;
    for (std::size_t k = 1; k < length; ++k)
        top *= base;
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < length; ++k)
        h = h * base + text[k];
    for (std::size_t pos = 0;; ++pos) {
        visit(h, pos);
        if (pos + length >= text.size())
            break;
        h = (h - text[pos] * top) * base + text[pos + length];
    }
}

// How many distinct bodies may hold one run of RepeatedRunLength characters.
std::size_t repeatedRunLimit(std::size_t bodies) {
    return std::max<std::size_t>(RepeatedRunFloor, bodies * RepeatedRunPercent / 100);
}

void checkRepeatedRuns(const std::vector<SourceEntry>& entries, const std::vector<std::u32string>& texts,
                       std::size_t limitOverride, std::vector<LintProblem>& problems) {
    const std::size_t w = RepeatedRunLength;
    const std::size_t limit = limitOverride ? limitOverride : repeatedRunLimit(entries.size());
    const auto forEachWindow = [w](const std::u32string& t, auto&& visit) { forEachRun(t, w, visit); };

    // The number of distinct bodies holding each window's hash.
    struct Seen {
        std::size_t count = 0;
        std::size_t lastBody = SIZE_MAX;
    };
    std::unordered_map<std::uint64_t, Seen> seen;
    seen.reserve(entries.size() * 256);
    for (std::size_t n = 0; n < entries.size(); ++n)
        forEachWindow(texts[n], [&](std::uint64_t h, std::size_t) {
            Seen& s = seen[h];
            if (s.lastBody != n) {
                s.lastBody = n;
                ++s.count;
            }
        });

    // The bodies holding each offending hash, for the examples and the count per file.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> holders;
    for (auto& [h, s] : seen)
        if (s.count > limit)
            holders[h];
    if (holders.empty())
        return;
    for (std::size_t n = 0; n < entries.size(); ++n)
        forEachWindow(texts[n], [&](std::uint64_t h, std::size_t) {
            auto it = holders.find(h);
            if (it != holders.end() && (it->second.empty() || it->second.back() != n))
                it->second.push_back(n);
        });

    // Report each stretch of overlapping offending windows once, at the first body that holds it.
    std::unordered_map<std::uint64_t, bool> reported;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::u32string& t = texts[n];
        std::vector<std::pair<std::uint64_t, std::size_t>> fresh;
        forEachWindow(t, [&](std::uint64_t h, std::size_t pos) {
            if (holders.count(h) && !reported[h]) {
                reported[h] = true;
                fresh.push_back({h, pos});
            }
        });
        for (std::size_t k = 0; k < fresh.size();) {
            std::size_t end = k + 1;
            while (end < fresh.size() && fresh[end].second <= fresh[end - 1].second + w - 1)
                ++end;
            // The window of the stretch held by the most bodies stands for it.
            std::size_t most = k;
            for (std::size_t j = k; j < end; ++j)
                if (holders[fresh[j].first].size() > holders[fresh[most].first].size())
                    most = j;
            const std::vector<std::size_t>& bodies = holders[fresh[most].first];
            std::size_t from = fresh[k].second, to = fresh[end - 1].second + w;
            std::map<std::string, std::size_t> perFile;
            for (std::size_t b : bodies)
                ++perFile[entries[b].file];
            std::string run = toUtf8(std::u32string_view(t).substr(from, to - from));
            std::string message = (to - from == w ? "the run \"" + run + "\" is in "
                                                  : "the text \"" + run + "\" has runs of " +
                                                        std::to_string(w) + " characters in up to ") +
                                  std::to_string(bodies.size()) + " bodies, more than " +
                                  std::to_string(limit) +
                                  (limitOverride ? std::string(" (the limit asked for)")
                                                 : " (" + std::to_string(RepeatedRunPercent) + "% of " +
                                                       std::to_string(entries.size()) + ")") +
                                  "; per file: ";
            bool first = true;
            for (const auto& [file, count] : perFile) {
                message += (first ? "" : ", ") + file + " " + std::to_string(count);
                first = false;
            }
            message += "; for example";
            for (std::size_t j = 0; j < bodies.size() && j < 4; ++j)
                message += (j ? ", [" : " [") + std::to_string(entries[bodies[j]].id) + "] at " +
                           where(entries[bodies[j]].file, entries[bodies[j]].line);
            problems.push_back({entries[n].file, entries[n].line, entries[n].id, std::move(message)});
            k = end;
        }
    }
}

} // namespace

std::vector<LintProblem> lintEntries(const std::vector<SourceEntry>& entries, const LintOptions& options) {
    std::vector<LintProblem> problems;
    auto add = [&](const SourceEntry& e, std::size_t line, std::string message) {
        problems.push_back({e.file, line, e.id, std::move(message)});
    };

    std::map<std::int64_t, const SourceEntry*> ids;
    std::map<std::string, const SourceEntry*> phrasings;
    std::vector<std::u32string> texts(entries.size());

    for (std::size_t n = 0; n < entries.size(); ++n) {
        const SourceEntry& e = entries[n];
        if (auto [it, fresh] = ids.emplace(e.id, &e); !fresh)
            add(e, e.line, "repeats the 编号 of the entry at " + where(it->second->file, it->second->line));

        std::size_t titleLength = utf16Length(e.title);
        if (titleLength > MaxTitleLength)
            add(e, e.line,
                "the title has " + std::to_string(titleLength) + " characters, more than " +
                    std::to_string(MaxTitleLength));
        try {
            gbk::fromUtf8(e.title);
        } catch (const std::exception& x) {
            add(e, e.line, std::string("title: ") + x.what());
        }
        for (std::size_t k = 0; k < e.paragraphs.size(); ++k) {
            try {
                gbk::fromUtf8(e.paragraphs[k]);
            } catch (const std::exception& x) {
                add(e, e.bodyLines[k], std::string("body: ") + x.what());
            }
        }

        texts[n] = codePoints(stripTags(e.body()));
        std::size_t cjk = 0;
        for (char32_t c : texts[n])
            cjk += isCjk(c) ? 1 : 0;
        if (cjk < MinimumCjkCharacters)
            add(e, e.line,
                "the body holds " + std::to_string(cjk) + " CJK characters, fewer than " +
                    std::to_string(MinimumCjkCharacters));

        for (const std::string& p : splitPhrasings(e.title)) {
            if (p.empty()) {
                add(e, e.line, "the title has an empty phrasing (two commas in a row, or one at an end)");
                continue;
            }
            if (auto [it, fresh] = phrasings.emplace(p, &e); !fresh) {
                add(e, e.line,
                    "the phrasing \"" + p + "\" is already a title phrasing of entry [" +
                        std::to_string(it->second->id) + "] at " + where(it->second->file, it->second->line));
            }
            MissingKeyWords keys = missingKeyWords(codePoints(withoutDreamPrefix(p)), texts[n]);
            if (!keys.named)
                add(e, e.line, "the phrasing \"" + p + "\" names no dream (it has no key word)");
            else if (!keys.missing.empty())
                add(e, e.line,
                    "the phrasing \"" + p +
                        "\" has key words missing from the body: " + toUtf8(keys.missing));
        }

        for (const auto& [what, context] : responsibilityProblems(codePoints(e.title)))
            add(e, e.line, std::string("the title ") + what + ": \"" + context + "\"");
        for (std::size_t k = 0; k < e.paragraphs.size(); ++k)
            for (const auto& [what, context] : responsibilityProblems(codePoints(stripTags(e.paragraphs[k]))))
                add(e, e.bodyLines[k], std::string("the body ") + what + ": \"" + context + "\"");
    }

    // Runs shared between bodies: hash every window of SharedRunLimit characters, then compare the windows
    // whose hashes meet. Each pair of entries is reported once.
    const std::size_t w = SharedRunLimit;
    std::unordered_multimap<std::uint64_t, std::pair<std::size_t, std::size_t>> windows;
    std::set<std::pair<std::size_t, std::size_t>> reported;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::u32string& t = texts[n];
        std::vector<std::pair<std::uint64_t, std::size_t>> mine;
        forEachRun(t, w, [&](std::uint64_t h, std::size_t pos) {
            mine.push_back({h, pos});
            auto range = windows.equal_range(h);
            for (auto it = range.first; it != range.second; ++it) {
                auto [other, at] = it->second;
                if (other == n || reported.count({other, n}))
                    continue;
                if (texts[other].compare(at, w, t, pos, w) != 0)
                    continue;
                reported.insert({other, n});
                const SourceEntry& o = entries[other];
                add(entries[n], entries[n].line,
                    "the body shares the run \"" + toUtf8(std::u32string_view(t).substr(pos, w)) +
                        "\" with the body of entry [" + std::to_string(o.id) + "] at " +
                        where(o.file, o.line));
            }
        });
        for (auto& [hash, pos] : mine)
            windows.emplace(hash, std::make_pair(n, pos));
    }

    checkRepeatedRuns(entries, texts, options.repeatedRunLimit, problems);
    return problems;
}

} // namespace content
