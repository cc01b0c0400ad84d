#include "TableStore.h"

#include "ReaderWire.h"
#include "StoreError.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr std::size_t PoolBlock = 1 << 20;

Cell toCell(const WireValue& value, TextPool& pool)
{
    Cell cell;
    switch (value.kind) {
    case ReaderWire::Integer:
        cell.kind = Cell::Integer;
        cell.integer = value.integer;
        break;
    case ReaderWire::Real:
        cell.kind = Cell::Real;
        cell.real = value.real;
        break;
    case ReaderWire::Text:
    case ReaderWire::Blob:
        cell.kind = value.kind == ReaderWire::Text ? Cell::Text : Cell::Blob;
        cell.size = static_cast<std::uint32_t>(value.bytes.size());
        cell.text = pool.add(value.bytes);
        break;
    default:
        cell.kind = Cell::Null;
        break;
    }
    return cell;
}

} // namespace

const char* TextPool::add(std::string_view bytes)
{
    const std::size_t need = bytes.size() + 1;
    if (m_capacity - m_used < need) {
        const std::size_t size = std::max(PoolBlock, need);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_used = 0;
        m_capacity = size;
    }
    char* at = m_blocks.back().get() + m_used;
    if (!bytes.empty())
        std::memcpy(at, bytes.data(), bytes.size());
    at[bytes.size()] = '\0';
    m_used += need;
    m_held += need;
    return at;
}

TableStore::TableStore(const std::string& path, std::chrono::milliseconds patience)
    : m_path(path), m_reader(path, patience)
{
    for (const JetTableInfo& info : m_reader.tables()) {
        TableData table;
        table.info = info;
        m_tables.push_back(std::move(table));
    }
}

TableData& TableStore::scanned(std::size_t tableNumber)
{
    TableData& table = m_tables.at(tableNumber);
    if (table.scanned)
        return table;
    const std::size_t columnCount = table.info.columns.size();
    std::vector<std::size_t> shortColumns;
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (!table.info.columns[c].isLong)
            shortColumns.push_back(c);
    }
    table.locations.clear();
    table.locations.reserve(table.info.storedRowCount);
    table.columns.assign(columnCount, {});
    for (auto& column : table.columns)
        column.reserve(table.info.storedRowCount);
    std::size_t next = 0;
    m_reader.scan(
        tableNumber,
        [&](std::uint32_t location) {
            table.locations.push_back(location);
            for (std::size_t c = 0; c < columnCount; ++c) {
                if (table.info.columns[c].isLong) {
                    Cell cell;
                    cell.kind = Cell::NotLoaded;
                    table.columns[c].push_back(cell);
                }
            }
            next = 0;
        },
        [&](const WireValue& value) { table.columns[shortColumns[next++]].push_back(toCell(value, table.pool)); });
    // The table's definition records its row count; a file that yields another number is damaged (libmdb just
    // skips what it cannot read), and a list that silently misses entries must not pass for the database.
    if (table.locations.size() != table.info.storedRowCount) {
        const std::size_t found = table.locations.size();
        table.locations.clear();
        table.columns.assign(columnCount, {});
        table.pool = TextPool();
        throw StoreError("the database file " + m_path + " is damaged: table " + table.info.name + " should hold " +
                         std::to_string(table.info.storedRowCount) + " rows, but " + std::to_string(found) +
                         " can be read");
    }
    table.scanned = true;
    return table;
}

void TableStore::load(std::size_t tableNumber, std::size_t column, const std::vector<std::uint32_t>* rows)
{
    TableData& table = scanned(tableNumber);
    std::vector<Cell>& cells = table.columns.at(column);
    std::vector<std::uint32_t> missing;
    if (rows == nullptr) {
        for (std::uint32_t row = 0; row < cells.size(); ++row) {
            if (cells[row].kind == Cell::NotLoaded)
                missing.push_back(row);
        }
    } else {
        for (std::uint32_t row : *rows) {
            if (row < cells.size() && cells[row].kind == Cell::NotLoaded)
                missing.push_back(row);
        }
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    }
    if (missing.empty())
        return;
    std::vector<std::uint32_t> locations;
    locations.reserve(missing.size());
    for (std::uint32_t row : missing)
        locations.push_back(table.locations[row]);
    std::size_t next = 0;
    m_reader.fetch(tableNumber, column, locations,
                   [&](const WireValue& value) { cells[missing[next++]] = toCell(value, table.pool); });
}

const std::vector<std::uint32_t>& TableStore::order(std::size_t tableNumber, std::size_t column, bool descending)
{
    TableData& table = scanned(tableNumber);
    auto found = table.orders.find({column, descending});
    if (found != table.orders.end())
        return found->second;
    const std::vector<Cell>& cells = table.columns.at(column);
    std::vector<std::uint32_t> rows(table.rowCount());
    std::iota(rows.begin(), rows.end(), 0u);
    // NULL sorts below every number, as in SQL; equal keys keep storage order.
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        const Cell& x = cells[a];
        const Cell& y = cells[b];
        const bool xNull = x.kind != Cell::Integer;
        const bool yNull = y.kind != Cell::Integer;
        if (xNull || yNull)
            return xNull && !yNull;
        return x.integer < y.integer;
    };
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
    return table.orders.emplace(std::make_pair(column, descending), std::move(rows)).first->second;
}
