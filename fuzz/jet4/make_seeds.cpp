// Writes the seed files of fuzz_jet4 into the folder given: small databases from the project's own writer
// that between them hold every kind of row, value and long value the reader follows.
#include <jet4/ArticleDatabase.h>
#include <jet4/Catalog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> articles(std::vector<jet4::ArticleRow> rows) {
    jet4::MemoryPageSink sink;
    jet4::writeArticleDatabase(jet4::articlesFrom(rows), sink);
    return sink.bytes;
}

// One table with a column of each type the writer takes, and a row with values and a row of NULLs.
std::vector<std::uint8_t> everyType() {
    jet4::TableSchema schema;
    schema.name = "Types";
    const std::pair<const char*, jet4::ColumnType> types[] = {
        {"b", jet4::ColumnType::Boolean}, {"y", jet4::ColumnType::Byte},     {"i", jet4::ColumnType::Int16},
        {"l", jet4::ColumnType::Long},    {"d", jet4::ColumnType::DateTime}, {"x", jet4::ColumnType::Binary},
        {"t", jet4::ColumnType::Text},    {"o", jet4::ColumnType::Ole},      {"m", jet4::ColumnType::Memo},
    };
    const std::uint16_t lengths[] = {0, 1, 2, 4, 8, 16, 100, 0, 0};
    for (std::size_t i = 0; i < std::size(types); ++i) {
        jet4::Column c;
        c.name = types[i].first;
        c.type = types[i].second;
        c.byteLength = lengths[i];
        c.position = static_cast<std::uint16_t>(i);
        if (c.type != jet4::ColumnType::Binary && c.type != jet4::ColumnType::Text && !c.isLongValue())
            c.flags |= jet4::ColumnFlag::Fixed;
        c.compressed = c.type == jet4::ColumnType::Text || c.type == jet4::ColumnType::Memo;
        schema.columns.push_back(c);
    }
    schema.indexes.push_back({"l", {3}, jet4::IndexFlag::Always, 0});
    std::vector<jet4::Row> rows = {
        {std::int64_t(1), std::int64_t(200), std::int64_t(-3), std::int64_t(70000), 40458.5,
         jet4::Binary{"\x01\x02\x03"}, std::string("text"), jet4::Binary{std::string(300, 'o')},
         std::string(5000, 'm')},
        jet4::Row(std::size(types)),
    };
    std::size_t next = 0;
    std::vector<jet4::TableInput> user;
    user.push_back({schema, [rows, next](jet4::Row& row) mutable {
                        if (next >= rows.size())
                            return false;
                        row = rows[next++];
                        return true;
                    }});
    std::vector<jet4::TableInput> tables = jet4::withSystemTables(std::move(user), jet4::DefaultCreationDate);
    jet4::MemoryPageSink sink;
    jet4::writeDatabase({}, tables, sink);
    return sink.bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jet4_seeds FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        save(folder / "empty.mdb", articles({}));
        // Memos kept in the row, in one LVAL row and in a chain of LVAL rows; a NULL title and body.
        save(folder / "articles.mdb", articles({{1, "短", std::string(40, 'A')},
                                                {2, "one page", std::string(400, 'B')},
                                                {3, std::nullopt, std::string(9000, 'C')},
                                                {4, "no body", std::nullopt}}));
        save(folder / "types.mdb", everyType());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_jet4_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
