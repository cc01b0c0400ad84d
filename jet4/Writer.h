#pragma once

#include "Bytes.h"
#include "Schema.h"

#include <cstdint>
#include <functional>
#include <vector>

// The Jet 4 (Access 2000) file writer. It lays out a whole database in one pass: page 0, the global usage map
// on page 1, the table definitions on pages 2, 3, … in the order the tables are given, then each table's data
// and long-value pages, the index trees and the usage maps. The same input gives the same bytes.
// Errors: std::runtime_error with a message that names the table, the row and the column.
namespace jet4 {

// 2010-10-07 00:00, as days since 1899-12-30: the fixed creation date that keeps builds reproducible.
constexpr double DefaultCreationDate = 40458.0;

struct DatabaseOptions {
    double creationDate = DefaultCreationDate; // page 0 date, also the password mask
    std::uint16_t sortLcid = LcidChinesePrc;   // the database's default sort order
    std::uint16_t codePage = 936;
};

// Receives finished pages, each exactly once, in no particular order.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void writePage(std::uint32_t pageNumber, const Page& page) = 0;
};

// Collects the pages in memory (tests, small files).
class MemoryPageSink : public PageSink {
public:
    void writePage(std::uint32_t pageNumber, const Page& page) override;
    std::vector<std::uint8_t> bytes; // the whole file
};

// Supplies a table's rows one at a time; returns false when there are no more rows.
using RowSource = std::function<bool(Row&)>;

struct TableInput {
    TableSchema schema;
    RowSource rows; // may be empty: no rows
};

// The page that holds the definition of the table at `tableIndex` in the list given to writeDatabase.
constexpr std::uint32_t tdefPageOf(std::size_t tableIndex) {
    return 2 + static_cast<std::uint32_t>(tableIndex);
}

// Largest stored row, in bytes, as Jet 4 allows it.
constexpr std::size_t MaxRowSize = 4060;

struct WriteSummary {
    std::uint32_t pageCount = 0;
    std::vector<std::uint64_t> rowCounts; // per table
};

// Writes the database. The first table must be MSysObjects (readers look for it on page 2).
WriteSummary writeDatabase(const DatabaseOptions& options, std::vector<TableInput>& tables, PageSink& sink);

} // namespace jet4
