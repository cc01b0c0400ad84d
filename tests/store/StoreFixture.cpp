/*
 * Makes small databases and files for the store's tests. TemporaryFolder creates a uniquely named
 * folder and removes it with its contents when destroyed. writeArticleDatabase hands the given
 * rows, one per call, to the project's Jet writer, which builds the pages in memory; the bytes are
 * then written with writeFile. jetFixture and connectionStringFor only compose paths and strings.
 */
#include "StoreFixture.h"

#include "Connection.h"

#include <jet4/ArticleDatabase.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace StoreFixture {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-store-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the folder, so the
    // buffer holds the final path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left in place.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void writeArticleDatabase(const std::string& path, const std::vector<Article>& rows) {
    std::size_t next = 0;
    jet4::MemoryPageSink sink;
    jet4::writeArticleDatabase(
        [&](jet4::ArticleRow& row) {
            // Returning false ends the table; rows go out in the order they are given.
            if (next == rows.size())
                return false;
            row.id = rows[next].id;
            row.title = rows[next].title;
            row.content = rows[next].content;
            ++next;
            return true;
        },
        sink);
    writeFile(path, sink.bytes);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked once after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string jetFixture(const std::string& name) {
    const char* folder = std::getenv("VELMORA_JET_FIXTURES");
    // The variable overrides the folder; the relative default depends on the working directory.
    return std::string(folder ? folder : "tests/fixtures/jet4") + "/" + name;
}

std::string connectionStringFor(const std::string& path) {
    return Connection::jetConnectionString(path);
}

} // namespace StoreFixture
