#include "TableStore.h"

#include "ReaderWire.h"
#include "StoreError.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr std::size_t SmallBlock = 64 * 1024;

Cell toCell(const WireValue& value, TextPool& pool) {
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

void TextPool::BlockFree::operator()(Block* block) const {
    if (block->size >= HugeMemory::PageSize)
        HugeMemory::unmap(block->data, block->size);
    else
        delete[] block->data;
    delete block;
}

void TextPool::grow(std::size_t need) {
    // Small pools stay small; a pool that keeps growing moves to 2 MiB blocks.
    std::size_t size =
        std::min(SmallBlock << std::min<std::size_t>(m_blocks.size(), 6), HugeMemory::PageSize);
    size = std::max(size, need);
    auto block = std::unique_ptr<Block, BlockFree>(new Block{nullptr, size});
    if (size >= HugeMemory::PageSize) {
        block->data = static_cast<char*>(HugeMemory::map(size));
        if (block->data == nullptr)
            throw std::bad_alloc();
    } else {
        block->data = new char[size];
    }
    m_block = block->data;
    m_used = 0;
    m_capacity = size;
    m_blocks.push_back(std::move(block));
}

TableStore::TableStore(const std::string& path, std::chrono::milliseconds patience)
    : m_path(path), m_reader(path, patience) {}

std::vector<TableData>& TableStore::tables() {
    if (!m_catalogTaken) {
        for (const JetTableInfo& info : m_reader.tables()) {
            TableData table;
            table.info = info;
            m_tables.push_back(std::move(table));
        }
        m_catalogTaken = true;
    }
    return m_tables;
}

TableData& TableStore::scanned(std::size_t tableNumber) {
    TableData& table = tables().at(tableNumber);
    if (table.scanned)
        return table;
    // The scans the reader sends on its own come in table order, and nothing can be asked of it before they
    // are through: take them in order up to this table's, or all of them when this table's is not among them.
    while (const std::optional<std::size_t> next = m_reader.prefetched()) {
        if (*next == tableNumber)
            break;
        scanned(*next);
    }
    const std::size_t columnCount = table.info.columns.size();
    std::vector<std::size_t> shortColumns;
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (!table.info.columns[c].isLong)
            shortColumns.push_back(c);
    }
    // The recorded row count sizes the arrays up front, within reason: a damaged file can record any number.
    const std::size_t expected = std::min<std::size_t>(table.info.storedRowCount, std::size_t{1} << 20);
    table.locations.clear();
    table.locations.reserve(expected);
    table.columns.assign(columnCount, {});
    for (std::size_t c : shortColumns)
        table.columns[c].reserve(expected);
    m_reader.beginScan(tableNumber);
    std::uint32_t location = 0;
    WireValue value;
    while (m_reader.nextRow(location)) {
        table.locations.push_back(location);
        for (std::size_t c : shortColumns) {
            m_reader.nextValue(value);
            table.columns[c].push_back(toCell(value, table.pool));
        }
    }
    // The table's definition records its row count; a file that yields another number is damaged (libmdb just
    // skips what it cannot read), and a list that silently misses entries must not pass for the database.
    if (table.locations.size() != table.info.storedRowCount) {
        const std::size_t found = table.locations.size();
        table.locations.clear();
        table.columns.assign(columnCount, {});
        table.pool = TextPool();
        throw StoreError("the database file " + m_path + " is damaged: table " + table.info.name +
                         " should hold " + std::to_string(table.info.storedRowCount) + " rows, but " +
                         std::to_string(found) + " can be read");
    }
    table.scanned = true;
    return table;
}

void TableStore::load(std::size_t tableNumber, std::size_t column, const std::vector<std::uint32_t>* rows) {
    TableData& table = scanned(tableNumber);
    while (const std::optional<std::size_t> next = m_reader.prefetched())
        scanned(*next);
    Cells& cells = table.columns.at(column);
    if (cells.empty()) {
        Cell notLoaded;
        notLoaded.kind = Cell::NotLoaded;
        cells.assign(table.rowCount(), notLoaded);
    }
    std::vector<std::uint32_t> missing;
    if (rows == nullptr) {
        for (std::uint32_t row = 0; row < cells.size(); ++row) {
            if (cells[row].kind == Cell::NotLoaded)
                missing.push_back(row);
        }
    } else {
        std::vector<bool> taken(cells.size());
        for (std::uint32_t row : *rows) {
            if (row < cells.size() && cells[row].kind == Cell::NotLoaded && !taken[row]) {
                taken[row] = true;
                missing.push_back(row);
            }
        }
    }
    if (missing.empty())
        return;
    std::vector<std::uint32_t> locations;
    locations.reserve(missing.size());
    for (std::uint32_t row : missing)
        locations.push_back(table.locations[row]);
    std::size_t next = 0;
    try {
        m_reader.fetch(tableNumber, column, locations,
                       [&](const WireValue& value) { cells[missing[next++]] = toCell(value, table.pool); });
    } catch (const StoreError& e) {
        // The reader stopped at this value: a damaged one. Remember it, so that it alone stays unreadable.
        if (next < missing.size()) {
            Cell failed;
            failed.kind = Cell::Failed;
            const std::string_view why(e.what());
            failed.size = static_cast<std::uint32_t>(why.size());
            failed.text = table.pool.add(why);
            cells[missing[next]] = failed;
        }
        throw;
    }
}

const RowNumbers& TableStore::order(std::size_t tableNumber, std::size_t column, bool descending) {
    TableData& table = scanned(tableNumber);
    auto found = table.orders.find({column, descending});
    if (found != table.orders.end())
        return found->second;
    const Cells& cells = table.columns.at(column);
    RowNumbers rows(table.rowCount());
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
        std::stable_sort(rows.begin(), rows.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
    return table.orders.emplace(std::make_pair(column, descending), std::move(rows)).first->second;
}
