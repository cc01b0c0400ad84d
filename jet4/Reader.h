#pragma once

#include "Bytes.h"
#include "Schema.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A bounds-checked reader of Jet 4 files, for the structural checker and the dump. It never trusts a field:
// every offset and length is checked before use, and a bad one becomes a FormatError that says where.
namespace jet4 {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a Jet file: held in memory, or a file opened read-only whose pages are read when first asked
// for and then kept, so that a page's bytes stay where they are while the JetFile (or a copy of it) lives.
class JetFile {
public:
    explicit JetFile(std::vector<std::uint8_t> bytes);
    // Opens a file. Throws std::runtime_error when it cannot be opened or is not a regular file.
    static JetFile load(const std::filesystem::path& path);

    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(m_size / PageSize); }
    std::size_t size() const { return m_size; }
    // The page's bytes. Throws FormatError for a page past the end, or one the file no longer holds.
    const std::uint8_t* page(std::uint32_t number) const;

private:
    struct PageCache;
    JetFile() = default;
    std::shared_ptr<const void> m_owner; // keeps bytes held in memory alive
    std::shared_ptr<PageCache> m_cache;  // or the open file and the pages read from it
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Where one row of a page lies: [start, end) in the page, and its offset entry's flag bits.
struct RowSpan {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::uint16_t flags = 0;
    bool deleted() const { return flags == RowFlagMask; }
    bool overflowPointer() const { return flags == RowOverflowFlag; }
    bool live() const { return flags == 0 || flags == RowLookupFlag; }
};

// The rows of a row page (type 01). Throws FormatError when the row count or an offset is out of place.
std::vector<RowSpan> rowSpans(const std::uint8_t* page, std::uint32_t number);

struct ColumnInfo {
    ColumnType type{};
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t position = 0;
    std::uint16_t sortLcid = 0;
    std::uint8_t flags = 0;
    bool compressed = false;
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::string name; // UTF-8
    bool isFixed() const { return flags & ColumnFlag::Fixed; }
    bool isLongValue() const { return isLongValueType(static_cast<int>(type)); }
};

struct RealIndexInfo {
    std::vector<std::pair<std::uint16_t, bool>> columns; // column number, ascending
    std::uint32_t usageMap = 0;
    std::uint32_t root = 0;
    std::uint8_t flags = 0;
    std::uint32_t rowCountField = 0; // from the 12-byte block after the header
};

struct LogicalIndexInfo {
    std::string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;
    std::uint8_t kind = 0;
    std::uint8_t relationshipType = 0;
};

struct LongValueMaps {
    std::uint16_t column = 0;
    std::uint32_t owned = 0;
    std::uint32_t free = 0;
};

struct TableDef {
    std::uint32_t page = 0;
    std::vector<std::uint32_t> continuation; // further TDEF pages
    std::vector<std::uint8_t> bytes;         // the definition, continuation pages joined
    std::uint32_t length = 0;                // tdef_len
    std::size_t parsedLength = 0;            // bytes up to and including the FF FF trailer, 0 if none
    std::uint32_t rowCount = 0;
    std::uint32_t autoNumber = 0;
    std::uint8_t tableType = 0;
    std::uint16_t maxColumns = 0;
    std::uint16_t varColumns = 0;
    std::uint16_t columnCount = 0;
    std::uint32_t logicalCount = 0;
    std::uint32_t realCount = 0;
    std::uint32_t ownedMap = 0;
    std::uint32_t freeMap = 0;
    std::vector<ColumnInfo> columns; // descriptor order
    std::vector<RealIndexInfo> realIndexes;
    std::vector<LogicalIndexInfo> logicalIndexes;
    std::vector<LongValueMaps> longValueMaps;

    const ColumnInfo* column(std::uint16_t number) const;
    const ColumnInfo* column(const std::string& name) const;
};

// Reads the table definition that starts on `page`. Throws FormatError.
TableDef readTableDef(const JetFile& file, std::uint32_t page);

// The pages a usage map row (pg_row) marks, in ascending order. Throws FormatError.
std::vector<std::uint32_t> readUsageMap(const JetFile& file, std::uint32_t pgRow);

// A row's bytes and its decoded values.
struct RowView {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::uint32_t page = 0;
    unsigned row = 0;
};

// The bytes of a variable column's slot in a row; {nullptr, 0} when the row has no slot for it.
// Throws FormatError when the row's variable-column table is damaged.
std::pair<const std::uint8_t*, std::size_t> variableSlot(const ColumnInfo& column, const RowView& row);

// Decodes one value of a live row: NULL, integer, date, UTF-8 text or bytes. Long values are followed
// through their LVAL rows. Throws FormatError that names the page and row.
Value readValue(const JetFile& file, const TableDef& table, const ColumnInfo& column, const RowView& row);

// The stored bytes of a long value (Memo/OLE) from its 12-byte header and inline data. Throws FormatError.
std::string readLongValue(const JetFile& file, const std::uint8_t* slot, std::size_t slotSize);

struct CatalogEntry {
    std::int64_t id = 0;
    std::int64_t parentId = 0;
    std::string name;
    std::int64_t type = 0;
    std::int64_t flags = 0;
    RowView row;
};

// The rows of MSysObjects (page 2). Throws FormatError.
std::vector<CatalogEntry> readCatalog(const JetFile& file);

// Whether a catalog row describes a table (user or system), and the page its definition starts on.
bool isTableEntry(const CatalogEntry& entry);
std::uint32_t tableDefinitionPage(const CatalogEntry& entry);

// The definition page of the table called `name`, or nullopt when the catalog has no such table.
std::optional<std::uint32_t> findTable(const std::vector<CatalogEntry>& catalog, std::string_view name);

// The live rows of a table, in the order of its data pages. Throws FormatError.
std::vector<RowView> tableRows(const JetFile& file, const TableDef& table);

// The same rows by location (pg_row), four bytes each, for a reader that keeps many rows; rowAt finds a row
// again, checking that its page still belongs to the table and the row is live. Both throw FormatError.
std::vector<std::uint32_t> tableRowLocations(const JetFile& file, const TableDef& table);
RowView rowAt(const JetFile& file, const TableDef& table, std::uint32_t location);

} // namespace jet4
