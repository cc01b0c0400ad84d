/*
 * Turns an OLE DB style connection string into a checked Jet database path and opens it as a
 * Tables catalog with an SqlEngine over it, both held in the shared Impl that Query also uses.
 * open() runs its steps in order: dataSourceOf, then checkDatabaseFile, then building Tables and
 * SqlEngine into locals that reach Impl only once both exist, so any throw leaves the connection
 * closed. close() first closes every registered query, then drops the engine and the tables. The
 * static helpers parse and build connection strings without touching Impl.
 */
#include "Connection.h"

#include "ConnectionImpl.h"
#include "Query.h"
#include "StoreError.h"

#include <jet4/Format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

// Matched without regard to case in dataSourceOf and written as it stands by jetConnectionString.
const std::string JetProvider = "Microsoft.Jet.OLEDB.4.0";

// Only ASCII A to Z change; every other byte, UTF-8 included, passes through untouched.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Only spaces and tabs count as blanks; an all-blank text gives the empty string.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Key=value pairs separated by ';'. A value may be enclosed in double or single quotes, with the enclosing
// quote doubled inside; blanks around keys and unquoted values are dropped.
std::map<std::string, std::string> parseConnectionString(const std::string& text) {
    std::map<std::string, std::string> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        // A segment with no '=' before the next ';' must be blank: ";;" is skipped, but "a;b=c"
        // throws on "a".
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            const std::string stray =
                trimmed(text.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at));
            if (!stray.empty())
                throw StoreError("the connection string has \"" + stray +
                                 "\" where a key=value pair belongs");
            if (semicolon == std::string::npos)
                break;
            at = semicolon + 1;
            continue;
        }
        // Keys are lowered but keep their inner blanks, so "DATA SOURCE" matches and "DataSource"
        // later fails as an unknown key.
        const std::string key = lowered(trimmed(text.substr(at, equals - at)));
        if (key.empty())
            throw StoreError("the connection string has a value without a key");
        std::size_t pos = equals + 1;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        std::string value;
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const char quote = text[pos++];
            for (;;) {
                if (pos >= text.size())
                    throw StoreError("the connection string has an unclosed quote in the value of " + key);
                if (text[pos] == quote) {
                    // A doubled quote stands for one: the quoted value 'it''s' yields it's.
                    if (pos + 1 < text.size() && text[pos + 1] == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
                ++pos;
            // After the closing quote only blanks may come before the ';' or the end.
            if (pos < text.size() && text[pos] != ';')
                throw StoreError("the connection string has text after the quoted value of " + key);
        } else {
            // An unquoted value ends at the next ';', so a path holding ';' must be quoted.
            const std::size_t end = text.find(';', pos);
            value = trimmed(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end == std::string::npos ? text.size() : end;
        }
        // Duplicates are caught after lowering, so "Provider=a;provider=b" throws.
        if (!pairs.emplace(key, value).second)
            throw StoreError("the connection string sets " + key + " twice");
        // Step past the ';' that ended the value, or stop at the end.
        at = pos < text.size() ? pos + 1 : pos;
    }
    return pairs;
}

// Clear answers for the usual ways a database file can be wrong, before it is read.
void checkDatabaseFile(const std::string& path) {
    // Each check gives its own message, from the most basic (existence) to the file's header
    // bytes.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw StoreError("the database file " + path + " does not exist");
        throw StoreError("cannot reach the database file " + path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode))
        throw StoreError(path + " is a folder, not a database file");
    if (!S_ISREG(status.st_mode))
        throw StoreError(path + " is not a regular file, so it is no database file");
    if (status.st_size == 0)
        throw StoreError("the database file " + path + " is empty");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError("cannot read the database file " + path + ": " + std::strerror(errno));
    namespace Db = jet4::DatabaseHeader;
    unsigned char header[Db::ClearBytes] = {};
    // A file shorter than the header gives a short read, which the full-size test below turns into
    // "not a Jet database".
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    auto signedAs = [&](std::string_view signature) {
        return std::memcmp(header + Db::SignatureAt, signature.data(), signature.size()) == 0;
    };
    const bool signed_ = n == static_cast<ssize_t>(sizeof header) &&
                         std::equal(Db::Magic.begin(), Db::Magic.end(), header) &&
                         (signedAs(Db::JetSignature) || signedAs(Db::AceSignature));
    if (!signed_)
        throw StoreError(path + " is not a Jet database (an Access .mdb file)");
    // Jet 3 files are made of 2 KiB pages, later versions of 4 KiB pages; a file cut short is damaged.
    const off_t page = header[Db::VersionAt] == Db::VersionJet3 ? Db::Jet3PageSize : jet4::PageSize;
    // With 4096-byte pages the size must be a multiple of 4096 and at least 8192; a 6000-byte file
    // is refused.
    if (status.st_size % page != 0 || status.st_size < 2 * page)
        throw StoreError("the database file " + path +
                         " is truncated: its size is not a whole number of pages");
}

} // namespace

// Impl exists from construction, so the connection string can be set and read before any open.
Connection::Connection() : m_impl(std::make_unique<Impl>()) {}

// close() runs while the queries can still be closed; detaching then cuts them loose from the Impl
// about to be destroyed.
Connection::~Connection() {
    close();
    for (Query* query : m_impl->queries)
        detachQuery(*query);
}

void Connection::setConnectionString(const std::string& text) {
    m_impl->connectionString = text;
}

const std::string& Connection::connectionString() const {
    return m_impl->connectionString;
}

std::string Connection::dataSourceOf(const std::string& text) {
    const std::map<std::string, std::string> pairs = parseConnectionString(text);
    // Only these three keys are known; any other key, even with an empty value, is refused.
    for (const auto& [key, value] : pairs) {
        if (key != "provider" && key != "data source" && key != "persist security info")
            throw StoreError("the connection string holds the key \"" + key +
                             "\", which this store does not know");
    }
    const auto provider = pairs.find("provider");
    if (provider == pairs.end())
        throw StoreError("the connection string names no provider; the store reads " + JetProvider +
                         " databases");
    if (lowered(provider->second) != lowered(JetProvider))
        throw StoreError("the provider " + provider->second + " is not supported; the store reads " +
                         JetProvider + " databases only");
    const auto security = pairs.find("persist security info");
    // The value is only checked to be True or False in any case; it changes nothing else.
    if (security != pairs.end() && lowered(security->second) != "false" &&
        lowered(security->second) != "true")
        throw StoreError("the connection string gives Persist Security Info the value \"" + security->second +
                         "\"; it takes True or False");
    const auto source = pairs.find("data source");
    if (source == pairs.end() || source->second.empty())
        throw StoreError("the connection string names no Data Source");
    return source->second;
}

std::string Connection::jetConnectionString(const std::string& path) {
    // Quoting covers the empty path and any path with ';', a quote or a blank at either end.
    // Example: C:\a"b becomes "C:\a""b", which parseConnectionString reads back as C:\a"b.
    const bool quote = path.empty() || path.find_first_of(";\"'") != std::string::npos ||
                       path.front() == ' ' || path.front() == '\t' || path.back() == ' ' ||
                       path.back() == '\t';
    std::string source;
    if (quote) {
        source.push_back('"');
        for (char c : path) {
            if (c == '"')
                source.push_back('"');
            source.push_back(c);
        }
        source.push_back('"');
    } else {
        source = path;
    }
    return "Provider=" + JetProvider + ";Data Source=" + source + ";Persist Security Info=False";
}

void Connection::open() {
    // An open connection keeps its file, so a new connection string takes effect only after
    // close().
    if (m_impl->connected())
        return;
    const std::string path = dataSourceOf(m_impl->connectionString);
    checkDatabaseFile(path);
    std::unique_ptr<Tables> tables;
    std::unique_ptr<SqlEngine> engine;
    // The objects are built in locals: if SqlEngine fails, the Tables already made is released and
    // Impl stays closed.
    try {
        tables = std::make_unique<Tables>(path);
        engine = std::make_unique<SqlEngine>(*tables);
    } catch (const std::bad_alloc&) {
        // Other exceptions from Tables or SqlEngine pass through unchanged.
        throw StoreError("not enough memory to open the database file " + path);
    }
    m_impl->tables = std::move(tables);
    m_impl->engine = std::move(engine);
}

bool Connection::connected() const {
    return m_impl->connected();
}

void Connection::close() {
    // Queries go first, while the engine and tables they read from still exist.
    for (Query* query : m_impl->queries)
        closeQuery(*query);
    // The engine was built from *tables, so it is released before them.
    m_impl->engine.reset();
    m_impl->tables.reset();
}

std::vector<std::string> Connection::tableNames() const {
    // Impl's tables pointer is null until open() succeeds; this guard keeps it from being used.
    if (!m_impl->connected())
        throw StoreError("the connection is not open");
    std::vector<std::string> names;
    // Names come in the index order of Tables.
    for (std::size_t t = 0; t < m_impl->tables->count(); ++t)
        names.push_back(m_impl->tables->name(t));
    return names;
}
