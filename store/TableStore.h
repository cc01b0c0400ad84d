#pragma once

#include "HugeMemory.h"
#include "JetReader.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The values of the connection's tables, held in memory as the reader delivers them. A table is scanned once,
// on first use: the scan brings the location of every row and the values of every column except the long ones
// (memos, OLE objects), which are fetched by location for the rows that need them and kept.

// Storage for text that never moves once written, so that pointers into it stay valid while more is added.
class TextPool {
public:
    // Copies the bytes and a terminating NUL; returns where they now live.
    const char* add(std::string_view bytes) {
        const std::size_t need = bytes.size() + 1;
        if (m_capacity - m_used < need)
            grow(need);
        char* at = m_block + m_used;
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        at[bytes.size()] = '\0';
        m_used += need;
        return at;
    }

    // True when `text` points into this pool.
    bool holds(const char* text) const {
        for (const auto& block : m_blocks) {
            if (text >= block->data && text < block->data + block->size)
                return true;
        }
        return false;
    }

private:
    struct Block {
        char* data = nullptr;
        std::size_t size = 0;
    };
    struct BlockFree {
        void operator()(Block* block) const;
    };
    void grow(std::size_t need);

    std::vector<std::unique_ptr<Block, BlockFree>> m_blocks;
    char* m_block = nullptr;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

// One value. Text and Blob point into a TextPool, NUL-terminated. NotLoaded marks a long value not fetched
// yet, Failed one that could not be read (`text` then holds why); Deferred (only in query results) a long
// value that stays in its table until asked for, `integer` being its row.
struct Cell {
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Blob, NotLoaded, Deferred, Failed };
    Kind kind = Null;
    std::uint32_t size = 0;
    union {
        std::int64_t integer;
        double real;
        const char* text;
    };
    Cell() : integer(0) {}
};

using Cells = std::vector<Cell, HugeMemory::Allocator<Cell>>;
using RowNumbers = std::vector<std::uint32_t, HugeMemory::Allocator<std::uint32_t>>;

struct TableData {
    JetTableInfo info;
    bool scanned = false;
    RowNumbers locations;       // where each row is, in storage order
    std::vector<Cells> columns; // columns[c][row]; a long column stays empty until a value of it is loaded
    std::map<std::pair<std::size_t, bool>, RowNumbers> orders; // rows sorted by (column, desc)
    TextPool pool;

    std::size_t rowCount() const { return locations.size(); }

    // The cell of any column, NotLoaded for a long column none of whose values has been loaded.
    const Cell& cell(std::size_t column, std::size_t row) const {
        static const Cell notLoaded = [] {
            Cell c;
            c.kind = Cell::NotLoaded;
            return c;
        }();
        const Cells& cells = columns[column];
        return cells.empty() ? notLoaded : cells[row];
    }
};

class TableStore {
public:
    // Starts the reader on the file, which opens it while the caller goes on. Throws StoreError.
    TableStore(const std::string& path, std::chrono::milliseconds patience);

    const std::string& path() const { return m_path; }
    // The file's tables, waiting on first use for the reader to have read its catalog. Both throw StoreError
    // when the reader cannot open the file.
    std::size_t tableCount() { return tables().size(); }
    const JetTableInfo& info(std::size_t table) { return tables()[table].info; }

    // Scans the table when that has not happened yet. Throws StoreError when the reader fails, or when fewer
    // or more rows come than the table's definition records (a damaged file).
    TableData& scanned(std::size_t table);

    // Makes sure the long column's values of the given rows are loaded (all rows when `rows` is null), asking
    // the reader for them in the order given. When the reader fails on a value, the values before it are
    // kept, that value's cell becomes Failed (it is not asked for again), and the StoreError is thrown.
    void load(std::size_t table, std::size_t column, const std::vector<std::uint32_t>* rows);

    // True when `text` is a value held by one of the tables, which stays where it is while the store lives.
    bool holds(const char* text) const {
        for (const TableData& table : m_tables) {
            if (table.pool.holds(text))
                return true;
        }
        return false;
    }

    // The rows of a scanned table sorted by an integer column (NULL lowest), computed once and kept.
    const RowNumbers& order(std::size_t table, std::size_t column, bool descending);

private:
    std::vector<TableData>& tables();

    std::string m_path;
    JetReader m_reader;
    bool m_catalogTaken = false;
    std::vector<TableData> m_tables;
};
