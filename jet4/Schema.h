#pragma once

#include "Format.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Table definitions and row values as the Jet 4 writer takes them.
namespace jet4 {

struct Column {
    std::string name; // UTF-8
    ColumnType type = ColumnType::Long;
    std::uint8_t flags = ColumnFlag::Updatable;
    std::uint16_t byteLength = 0; // Text(n): 2n; Binary: n; fixed types: their size; Memo/OLE: 0
    bool compressed = false;      // Unicode compression (Text and Memo)
    std::uint16_t sortLcid = LcidGeneral;
    std::uint16_t position = 0; // descriptor bytes 9..10: Access writes the column's index, Jet 0
    // Field properties kept in the catalog's LvProp blob (for tables with `properties` set).
    bool required = false;
    bool allowZeroLength = false;

    bool isFixed() const { return flags & ColumnFlag::Fixed; }
    bool isLongValue() const { return isLongValueType(static_cast<int>(type)); }
};

struct Index {
    std::string name;
    std::vector<std::uint16_t> columns; // column numbers, ascending order
    std::uint8_t flags = IndexFlag::Always;
    std::uint8_t kind = 0; // logical index type: 01 primary key, 00 other
};

// A table: columns in column-number order (columns[i] has number i), real indexes in real-index order.
// Each real index gets one logical index of the same number; logical indexes are stored sorted by name.
struct TableSchema {
    std::string name;
    bool system = false;
    bool descriptorsByName = false; // Jet stores its system tables' column descriptors sorted by name
    bool properties = false;        // write the columns' Required, AllowZeroLength, UnicodeCompression
    std::vector<Column> columns;
    std::vector<Index> indexes;
};

// A binary value (Binary and OLE columns).
struct Binary {
    std::string bytes;
    bool operator==(const Binary&) const = default;
};

// One value: NULL, an integer (Boolean, Byte, Int16, Long), a date (days since 1899-12-30), UTF-8 text
// (Text, Memo) or bytes (Binary, OLE).
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Binary>;
using Row = std::vector<Value>; // indexed by column number

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

} // namespace jet4
