#include "Lint.h"

#include "Articles.h"

#include <jet4/Text.h>
#include <text/Gbk.h>

#include <map>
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

} // namespace

std::vector<LintProblem> lintEntries(const std::vector<SourceEntry>& entries) {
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

        std::string text = stripTags(e.body());
        texts[n] = codePoints(text);
        std::size_t cjk = 0;
        for (char32_t c : texts[n])
            cjk += isCjk(c) ? 1 : 0;
        if (cjk < MinimumCjkCharacters)
            add(e, e.line,
                "the body holds " + std::to_string(cjk) + " CJK characters, fewer than " +
                    std::to_string(MinimumCjkCharacters));

        std::set<std::string> ownPhrasings;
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
            std::string core = withoutDreamPrefix(p);
            if (core.empty())
                add(e, e.line, "the phrasing \"" + p + "\" names no dream");
            else if (text.find(core) == std::string::npos)
                add(e, e.line,
                    "the phrasing \"" + p + "\" does not appear in the body" +
                        (core != p ? " (looked for \"" + core + "\")" : ""));
        }
    }

    // Runs shared between bodies: hash every window of SharedRunLimit characters, then compare the windows
    // whose hashes meet. Each pair of entries is reported once.
    const std::size_t w = SharedRunLimit;
    constexpr std::uint64_t base = 1000003;
    std::uint64_t top = 1;
    for (std::size_t k = 1; k < w; ++k)
        top *= base;
    std::unordered_multimap<std::uint64_t, std::pair<std::size_t, std::size_t>> windows;
    std::set<std::pair<std::size_t, std::size_t>> reported;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::u32string& t = texts[n];
        if (t.size() < w)
            continue;
        std::uint64_t h = 0;
        for (std::size_t k = 0; k < w; ++k)
            h = h * base + t[k];
        std::vector<std::pair<std::uint64_t, std::size_t>> mine;
        for (std::size_t pos = 0;; ++pos) {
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
            if (pos + w >= t.size())
                break;
            h = (h - t[pos] * top) * base + t[pos + w];
        }
        for (auto& [hash, pos] : mine)
            windows.emplace(hash, std::make_pair(n, pos));
    }
    return problems;
}

} // namespace content
