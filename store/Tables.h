#pragma once

#include <jet4/Reader.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// The user tables of a Jet 4 file, read with jet4's bounds-checked reader in this process. A table's rows are
// found on first use and values are decoded from them when asked for, so a statement costs the values it
// looks at: a title search decodes titles, and a list of many long bodies reads none until one is shown.

// Storage for text that never moves once written, so that pointers into it stay valid while more is added.
class TextPool {
public:
    // Copies the bytes and a terminating NUL; returns where they now live.
    const char* add(std::string_view bytes);

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<Block> m_blocks;
    std::size_t m_used = 0; // of the last block
};

// One value. Text and Blob point at `size` bytes and a NUL held elsewhere (a TextPool, a string). Deferred
// (only in query results) marks a long value left in its table until asked for, `integer` being its row.
struct Cell {
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Blob, Deferred };
    Kind kind = Null;
    std::uint32_t size = 0;
    union {
        std::int64_t integer;
        double real;
        const char* text;
    };
    Cell() : integer(0) {}
};

struct TableColumn {
    std::string name; // UTF-8
    jet4::ColumnType type{};
    bool isLong = false; // memo or OLE object: read when asked for
};

class Tables {
public:
    // Maps the file and reads its catalog and the definitions of its user tables. Throws StoreError naming
    // the file when it cannot be read or its catalog or a definition is damaged.
    explicit Tables(std::string path);
    ~Tables();
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    const std::string& path() const { return m_path; }
    std::size_t count() const { return m_tables.size(); }
    const std::string& name(std::size_t table) const;
    const std::vector<TableColumn>& columns(std::size_t table) const;
    // What the table's definition says it holds, before its rows are read.
    std::uint32_t storedRowCount(std::size_t table) const;

    // The number of rows, finding them on first use. Throws StoreError when the table's pages are damaged or
    // hold another number of rows than its definition records.
    std::size_t rowCount(std::size_t table);

    // The value of a column that is not long; text and bytes are put in `scratch`, where the cell points, and
    // stay there until its next use. Throws StoreError when the value is damaged.
    Cell value(std::size_t table, std::size_t column, std::size_t row, std::string& scratch);

    // A long column's value read now: UTF-8 text for a memo, the bytes of an OLE object, nullopt for NULL. A
    // value that cannot be read, or that would take the bytes read since the last resetBudget() past what the
    // file can hold, throws StoreError; a damaged value throws the same again when asked for again, without
    // reading it again.
    std::optional<std::string> longValue(std::size_t table, std::size_t column, std::size_t row);

    // Starts a new count of the long-value bytes that longValue may read: at most four times the file's size
    // and 64 MiB, as a sound file cannot yield more. A damaged file whose rows all point at one long value
    // would otherwise fill the memory.
    void resetBudget() { m_budgetUsed = 0; }

    // The rows sorted by an integer column (NULL lowest), computed once and kept.
    const std::vector<std::uint32_t>& order(std::size_t table, std::size_t column, bool descending);

private:
    struct Table;
    Table& scanned(std::size_t table);
    [[noreturn]] void fail(const std::string& action, const std::string& reason) const;

    std::string m_path;
    jet4::JetFile m_file;
    std::vector<std::unique_ptr<Table>> m_tables;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::string> m_failed;
    std::uint64_t m_budgetUsed = 0;
    std::uint64_t m_budget = 0;
};
