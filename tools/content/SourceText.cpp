/*
 * Turns the content folder into entries. sourceFiles picks the theme files, readSources reads each
 * one whole and parseSourceText splits it into header-and-paragraph entries; aliasTableBeside and
 * readAliasTable find and parse the alias table the same way. Both parsers walk the text line by
 * line with a running 1-based line number, so every SourceError names the exact line. A malformed
 * line throws at once, and readSources stops at the first file that fails.
 */
#include "SourceText.h"

#include <jet4/Text.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace content {

std::string where(const std::string& file, std::size_t line) {
    return file + ":" + std::to_string(line);
}

SourceError::SourceError(const std::string& file_, std::size_t line_, const std::string& message)
    : std::runtime_error(line_ ? where(file_, line_) + ": " + message : file_ + ": " + message), file(file_),
      line(line_) {}

bool isCjk(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

// Paragraphs are joined with nothing between them, so the lines "甲" and "乙" give "甲乙"; the
// source's line breaks never reach the stored body.
std::string SourceEntry::body() const {
    std::string out;
    for (const auto& p : paragraphs)
        out += p;
    return out;
}

namespace {

// Files beside the theme files that hold no entries.
bool isOtherFile(const std::filesystem::path& path) {
    // Compared on the file name alone, so a CMakeLists.txt or aliases.txt in any folder is passed
    // over.
    return path.filename() == "CMakeLists.txt" || path.filename() == AliasTableFileName;
}

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

SourceEntry parseHeader(std::string_view line, const std::string& file, std::size_t number) {
    auto fail = [&](const std::string& message) { throw SourceError(file, number, message); };
    if (line.empty() || line.front() != '[')
        fail("expected an entry header \"[编号] title\", found \"" + std::string(line.substr(0, 60)) + "\"");
    std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        fail("the entry header has no closing ']'");
    std::string_view digits = line.substr(1, close - 1);
    // The ten-digit limit keeps stoll within int64 (9999999999 fits), so an overlong 编号 is refused
    // here instead of making stoll throw; the range check below then holds it to a positive 32-bit
    // value.
    if (digits.empty() || digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        fail("编号 \"" + std::string(digits) + "\" is not a decimal number");
    std::int64_t id = std::stoll(std::string(digits));
    if (id < 1 || id > 2147483647)
        fail("编号 " + std::string(digits) + " is outside 1..2147483647");
    std::string_view rest = line.substr(close + 1);
    // Exactly one space after ']' is required and dropped; any further spaces stay in the title,
    // which only has to hold something besides blanks.
    if (rest.empty() || rest.front() != ' ')
        fail("the entry header needs a space between \"]\" and the title");
    rest.remove_prefix(1);
    if (rest.empty() || isBlank(rest))
        fail("entry [" + std::string(digits) + "] has no title");
    SourceEntry e;
    e.file = file;
    e.line = number;
    e.id = id;
    e.title = std::string(rest);
    return e;
}

} // namespace

std::vector<SourceEntry> parseSourceText(std::string_view text, const std::string& file) {
    // The byte order mark is dropped before the first line is counted, so it neither breaks the
    // first header nor shifts line numbers.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<SourceEntry> entries;
    bool inEntry = false;
    std::size_t number = 0;
    std::size_t pos = 0;
    // Called at each blank line and at the end of the text. An open entry with no paragraph fails
    // here, naming its header's line; outside an entry the call does nothing.
    auto finishEntry = [&] {
        if (inEntry && entries.back().paragraphs.empty())
            throw SourceError(file, entries.back().line,
                              "entry [" + std::to_string(entries.back().id) + "] has no body");
        inEntry = false;
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A last line without '\n' is still read, and text ending in '\n' yields no extra empty
        // line: "x\n" counts one line.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (line.find('\r') != std::string_view::npos)
            throw SourceError(file, number, "carriage return in the line: use LF line ends");
        if (line.find('\0') != std::string_view::npos)
            throw SourceError(file, number, "NUL character in the line");
        // Comment lines are skipped without ending the entry, so a comment may sit between a
        // header and its body or between paragraphs; a paragraph can never begin with '#'.
        if (!line.empty() && line.front() == '#')
            continue;
        if (isBlank(line)) {
            finishEntry();
            continue;
        }
        if (!inEntry) {
            entries.push_back(parseHeader(line, file, number));
            inEntry = true;
            continue;
        }
        // A header right after a header is refused. Once the entry has a paragraph, a line like
        // "[2] x" is kept as one more paragraph, so only a blank line separates entries.
        if (line.front() == '[' && line.find(']') != std::string_view::npos &&
            entries.back().paragraphs.empty())
            throw SourceError(file, number,
                              "entry [" + std::to_string(entries.back().id) +
                                  "] has no body before the next header");
        entries.back().paragraphs.emplace_back(line);
        // bodyLines stays parallel to paragraphs: index k of each belongs to the same source line.
        entries.back().bodyLines.push_back(number);
    }
    finishEntry();
    return entries;
}

std::vector<std::filesystem::path> sourceFiles(const std::vector<std::string>& arguments) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    // Arguments keep their order and repeats are kept. Only a folder's own listing is sorted, and
    // a file named directly skips the .txt check applied inside folders.
    for (const std::string& a : arguments) {
        std::error_code ec;
        fs::file_status st = fs::status(a, ec);
        if (ec || !fs::exists(st))
            throw SourceError(a, 0, "no such file or folder");
        if (fs::is_directory(st)) {
            std::vector<fs::path> found;
            for (const auto& item : fs::directory_iterator(a, ec))
                if (item.path().extension() == ".txt" && !isOtherFile(item.path()) && item.is_regular_file())
                    found.push_back(item.path());
            // A failure to open or step through the folder arrives in ec and ends the loop early;
            // this check turns it into an error instead of a partial list.
            if (ec)
                throw SourceError(a, 0, "cannot list the folder: " + ec.message());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (!isOtherFile(a)) {
            files.emplace_back(a);
        }
    }
    return files;
}

std::optional<std::filesystem::path> aliasTableBeside(const std::vector<std::string>& arguments) {
    namespace fs = std::filesystem;
    for (const std::string& a : arguments) {
        std::error_code ec;
        // A folder argument is searched itself and a file argument in its parent; "a.txt" has an
        // empty parent and is searched in ".". Arguments that do not exist are passed over, so the
        // first existing one decides.
        fs::path folder = fs::is_directory(a, ec) ? fs::path(a) : fs::path(a).parent_path();
        if (folder.empty())
            folder = ".";
        fs::path table = folder / AliasTableFileName;
        if (fs::is_regular_file(table, ec))
            return table;
        if (fs::exists(a, ec))
            return std::nullopt; // only the first source names the folder
    }
    return std::nullopt;
}

AliasTable parseAliasTable(std::string_view text, const std::string& file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    AliasTable table;
    std::map<std::u32string, std::size_t> lineOf;
    std::size_t number = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        // '#' anywhere on the line ends its words, not only at the line's start.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::u32string> group;
        for (std::size_t k = 0; k < line.size();) {
            if (line[k] == ' ' || line[k] == '\t') {
                ++k;
                continue;
            }
            std::size_t stop = line.find_first_of(" \t", k);
            std::string_view word =
                line.substr(k, stop == std::string_view::npos ? std::string_view::npos : stop - k);
            k = stop == std::string_view::npos ? line.size() : stop;
            std::u32string points = jet4::utf8ToUtf32(word);
            for (char32_t c : points)
                if (!isCjk(c) && !(c < 0x80 && std::isalnum(static_cast<unsigned char>(c))))
                    throw SourceError(file, number,
                                      "the word \"" + std::string(word) +
                                          "\" holds a character that is neither CJK nor a letter or digit");
            // lineOf spans the whole table, so a word repeated in one group or found in two groups
            // fails alike, and the message names the line where it first appeared.
            if (auto [it, fresh] = lineOf.emplace(points, number); !fresh)
                throw SourceError(file, number,
                                  "the word \"" + std::string(word) + "\" is already in the group on line " +
                                      std::to_string(it->second));
            group.push_back(std::move(points));
        }
        if (!group.empty())
            table.groups.push_back(std::move(group));
    }
    return table;
}

namespace {

// The whole of a file; `what` names it in the error ("the file", "the alias table").
std::string readWholeFile(const std::filesystem::path& path, const std::string& what) {
    // Binary mode keeps the bytes as they are, so a CR reaches parseSourceText and is refused
    // there instead of being translated away.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SourceError(path.string(), 0, "cannot open " + what);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw SourceError(path.string(), 0, "cannot read " + what);
    return text.str();
}

} // namespace

AliasTable readAliasTable(const std::filesystem::path& path) {
    return parseAliasTable(readWholeFile(path, "the alias table"), path.string());
}

std::vector<SourceEntry> readSources(const std::vector<std::filesystem::path>& files) {
    std::vector<SourceEntry> all;
    for (const auto& path : files) {
        auto entries = parseSourceText(readWholeFile(path, "the file"), path.string());
        all.insert(all.end(), std::make_move_iterator(entries.begin()),
                   std::make_move_iterator(entries.end()));
    }
    return all;
}

} // namespace content
