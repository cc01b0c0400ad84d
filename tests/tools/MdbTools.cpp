#include "MdbTools.h"

#include <jet4/Text.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses one flat JSON object of string and number values.
std::map<std::string, std::optional<std::string>> parseObject(const std::string& line) {
    std::map<std::string, std::optional<std::string>> out;
    std::size_t i = 0;
    // The message carries at most the first 200 characters of the line, because lines with long
    // memos can be very long.
    auto fail = [&] { throw std::runtime_error("cannot parse mdb-json line: " + line.substr(0, 200)); };
    auto skipSpace = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
    };
    // Called with i on the opening quote; returns the decoded text and leaves i just past the
    // closing quote.
    auto parseString = [&]() {
        if (line[i] != '"')
            fail();
        ++i;
        std::u16string units;
        std::string plain;
        auto flush = [&] {
            plain += jet4::utf16ToUtf8(units);
            units.clear();
        };
        while (i < line.size() && line[i] != '"') {
            if (line[i] != '\\') {
                flush();
                // Unescaped bytes are copied as they are, so UTF-8 that mdb-json writes without
                // escaping passes through unchanged.
                plain += line[i++];
                continue;
            }
            char e = line[i + 1];
            i += 2;
            switch (e) {
            case 'n':
                flush();
                plain += '\n';
                break;
            case 'r':
                flush();
                plain += '\r';
                break;
            case 't':
                flush();
                plain += '\t';
                break;
            case 'b':
                flush();
                plain += '\b';
                break;
            case 'f':
                flush();
                plain += '\f';
                break;
            case 'u':
                units += static_cast<char16_t>(std::stoul(line.substr(i, 4), nullptr, 16));
                i += 4;
                break;
            default:
                flush();
                plain += e;
                break;
            }
        }
        flush();
        // Running off the end of the line without a closing quote is a parse failure.
        if (i >= line.size())
            fail();
        ++i;
        return plain;
    };
    skipSpace();
    if (line[i++] != '{')
        fail();
    for (;;) {
        skipSpace();
        // An empty object {} ends here at once and gives an empty map.
        if (line[i] == '}')
            break;
        std::string key = parseString();
        skipSpace();
        if (line[i++] != ':')
            fail();
        skipSpace();
        if (line[i] == '"') {
            out[key] = parseString();
        } else {
            // An unquoted value runs up to the next comma or closing brace, so "编号":31448 is
            // stored as the text "31448".
            std::size_t end = line.find_first_of(",}", i);
            if (end == std::string::npos)
                fail();
            out[key] = line.substr(i, end - i);
            i = end;
        }
        skipSpace();
        // A comma is skipped when present but not required between members.
        if (line[i] == ',')
            ++i;
    }
    return out;
}

} // namespace

CommandResult runCommand(const std::string& command) {
    TemporaryFolder folder;
    // The command string reaches the shell unchanged, with stdout and stderr sent to two files in
    // the folder; the folder is removed when this function returns, after both files are read.
    std::string full = command + " >" + folder.path("out") + " 2>" + folder.path("err");
    int status = std::system(full.c_str());
    CommandResult r;
    // A command ended by a signal rather than a normal exit reports -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(folder.path("out"));
    r.err = readFile(folder.path("err"));
    return r;
}

MdbJsonResult readWithMdbJson(const std::string& file, const std::string& table) {
    // File and table are put in single quotes so that spaces in them reach mdb-json as part of one
    // argument.
    CommandResult c = runCommand("mdb-json '" + file + "' '" + table + "'");
    MdbJsonResult r;
    r.exitCode = c.exitCode;
    r.errors = c.err;
    std::istringstream lines(c.out);
    std::string line;
    // Blank lines are skipped; every other line must be an object, or parseObject throws.
    while (std::getline(lines, line))
        if (!line.empty())
            r.rows.push_back(parseObject(line));
    return r;
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, which needs the writable buffer that
    // std::string::data() gives from C++17 on.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ec);
}
