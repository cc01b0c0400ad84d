#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The entries' source text (content/*.txt): UTF-8, LF line ends. Lines starting with '#' are comments, blank
// lines separate entries. An entry is a header line "[编号] title" followed by its body, one paragraph per
// line; the stored body is the paragraphs joined with nothing between them.
namespace content {

struct SourceEntry {
    std::string file;                   // as given on the command line
    std::size_t line = 0;               // line of the header, 1-based
    std::int64_t id = 0;                // 编号
    std::string title;                  // phrasings separated by ASCII commas
    std::vector<std::size_t> bodyLines; // line number of each paragraph
    std::vector<std::string> paragraphs;

    std::string body() const;
};

// A malformed source: the message names the file and line.
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, std::size_t line, const std::string& message);
    std::string file;
    std::size_t line;
};

// Parses one file's text. Throws SourceError at the first malformed line.
std::vector<SourceEntry> parseSourceText(std::string_view text, const std::string& fileName);

// The file name of the alias table (see AliasTable), which lives beside the theme files: content/aliases.txt.
constexpr std::string_view AliasTableFileName = "aliases.txt";

// Every source file named by `arguments`: a file as it is, a folder as its *.txt files in name order. A
// CMakeLists.txt and the alias table are no theme files and are left out, whether named or found in a folder.
// Throws SourceError for a missing or unreadable path.
std::vector<std::filesystem::path> sourceFiles(const std::vector<std::string>& arguments);

// Groups of words that mean the same in a phrasing as people type it (妈妈 母亲 老妈 娘). The source text is
// one group a line, its words separated by spaces; '#' starts a comment. The first word of a group names it.
// A group of one word keeps a longer word whole where a shorter one of another group would split it (老婆婆
// is not 老婆 + 婆).
struct AliasTable {
    std::vector<std::vector<std::u32string>> groups;
};

// Parses an alias table's text. Throws SourceError naming the line of a word that is in two groups, a
// repeated word, or text that is not UTF-8 CJK, letters and digits.
AliasTable parseAliasTable(std::string_view text, const std::string& fileName);

// The alias table beside the sources named by `arguments`: AliasTableFileName in the first folder named, or
// in the folder of the first file named; nothing when there is no such file.
std::optional<std::filesystem::path> aliasTableBeside(const std::vector<std::string>& arguments);

// Reads and parses an alias table. Throws SourceError.
AliasTable readAliasTable(const std::filesystem::path& file);

// Reads and parses the files. Throws SourceError.
std::vector<SourceEntry> readSources(const std::vector<std::filesystem::path>& files);

// A CJK ideograph (the unified blocks, their extensions and the compatibility ideographs).
bool isCjk(char32_t c);

// "file:line" for messages.
std::string where(const std::string& file, std::size_t line);

} // namespace content
