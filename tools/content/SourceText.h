#pragma once

#include <cstdint>
#include <filesystem>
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

// Every source file named by `arguments`: a file as it is, a folder as its *.txt files in name order (its
// CMakeLists.txt left out).
// Throws SourceError for a missing or unreadable path.
std::vector<std::filesystem::path> sourceFiles(const std::vector<std::string>& arguments);

// Reads and parses the files. Throws SourceError.
std::vector<SourceEntry> readSources(const std::vector<std::filesystem::path>& files);

// "file:line" for messages.
std::string where(const std::string& file, std::size_t line);

} // namespace content
