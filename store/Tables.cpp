/*
 * Opens a Jet 4 file once, keeps each user table's name, definition and columns in column-number
 * order, and decodes values from the loaded file only when asked. A table's row locations are
 * found by scanned() on its first rowCount, value, longValue or order call and then kept. value
 * turns a decoded value into a Cell whose text lives in the caller's scratch string, while
 * longValue returns owned bytes counted against a budget and remembers failures per cell. order
 * builds and caches sorted row indexes by calling value for every row. Each jet4 FormatError
 * becomes a StoreError through fail, which names the file.
 */
#include "Tables.h"

#include "StoreError.h"

#include <jet4/Bytes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

namespace {

// Each TextPool block is at least 1 MiB; a longer string gets a block of exactly its own size plus
// its NUL.
constexpr std::size_t PoolBlockSize = std::size_t{1} << 20;

// A Jet date is a count of days since 1899-12-30 whose fraction is the time of day; before that day the count
// is negative and the fraction still counts forward from midnight. Written as "YYYY-MM-DD HH:MM:SS"; a value
// far outside the years 100..9999 (or not a number) is written as nothing.
std::string formatJetDate(double value) {
    // The negated comparison also rejects NaN, which fails both bounds.
    if (!(value > -700000.0 && value < 3000000.0))
        return {};
    // Truncating toward zero keeps the whole-day part for both signs: -1.25 gives days -1 and a
    // fraction of 0.25, so 1899-12-29 06:00:00, while 1.25 gives 1899-12-31 06:00:00.
    double days = value < 0 ? std::ceil(value) : std::floor(value);
    long long seconds = std::llround(std::fabs(value - days) * 86400.0);
    if (seconds >= 86400) { // rounded up to the next midnight, the next day on either side of 1899-12-30
        seconds -= 86400;
        days += 1;
    }
    // Civil date from a day count (proleptic Gregorian), counted from 0000-03-01.
    const long long z = static_cast<long long>(days) - 25569 + 719468; // 25569: 1899-12-30 to 1970-01-01
    // era is the 400-year cycle, floored for negative z; the steps below count within it from
    // March, so a leap day falls last in the year and months 1 and 2 belong to the next year,
    // which the year step adds.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

// A currency value: a count of ten-thousandths, written with four decimals.
std::string formatMoney(std::int64_t value) {
    // Negating in unsigned arithmetic gives the magnitude even for the lowest int64, whose signed
    // negation would overflow; -12345 prints as -1.2345 and 5 as 0.0005.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%04llu", value < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return text;
}

// A replication ID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the first three groups little-endian.
std::string formatGuid(const std::string& bytes) {
    // Reads 16 bytes without checking the length; the caller passes only values of at least 16
    // bytes.
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", jet4::get32(b),
                  jet4::get16(b + 4), jet4::get16(b + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15]);
    return text;
}

// Only table entries with none of the system flags count, so system tables never reach m_tables.
bool isUserTable(const jet4::CatalogEntry& entry) {
    return jet4::isTableEntry(entry) && (entry.flags & jet4::CatalogSystemFlags) == 0;
}

} // namespace

const char* TextPool::add(std::string_view bytes) {
    const std::size_t need = bytes.size() + 1;
    // A new block starts when the last one lacks room for the bytes and the NUL; the old block and
    // its unused tail are kept, so every pointer handed out earlier stays valid. A 3 MiB string
    // gets a block of exactly its size, leaving m_used at its end so the next add starts another
    // block.
    if (m_blocks.empty() || m_blocks.back().size - m_used < need) {
        const std::size_t size = std::max(need, PoolBlockSize);
        m_blocks.push_back({std::make_unique_for_overwrite<char[]>(size), size});
        m_used = 0;
    }
    char* at = m_blocks.back().bytes.get() + m_used;
    // Skipping an empty view keeps memcpy from being given a data pointer that may be null.
    if (!bytes.empty())
        std::memcpy(at, bytes.data(), bytes.size());
    at[bytes.size()] = '\0';
    m_used += need;
    return at;
}

struct Tables::Table {
    std::string name;
    jet4::TableDef definition;
    std::vector<TableColumn> columns;
    // info[i] describes columns[i]; the pointers reach into definition.columns, which stays in
    // place because each Table lives behind a unique_ptr and definition is not changed after they
    // are taken.
    std::vector<const jet4::ColumnInfo*> info; // per column, into definition
    bool scanned = false;
    std::vector<std::uint32_t> rows; // where each row is (pg_row), in storage order
    // Sort results of order(), keyed by column and direction; map nodes never move, so references
    // returned by order() stay valid as more are added.
    std::map<std::pair<std::size_t, bool>, std::vector<std::uint32_t>> orders;
};

// m_file is built from an empty byte vector and then replaced by the loaded file; a runtime_error
// from loading is rethrown as StoreError with the same message.
Tables::Tables(std::string path) : m_path(std::move(path)), m_file(std::vector<std::uint8_t>()) {
    try {
        m_file = jet4::JetFile::load(m_path);
    } catch (const std::runtime_error& e) {
        throw StoreError(e.what());
    }
    // A sound file cannot yield more than about twice its bytes as UTF-8.
    m_budget = 4 * static_cast<std::uint64_t>(m_file.size()) + (std::uint64_t{64} << 20);
    try {
        for (const jet4::CatalogEntry& entry : jet4::readCatalog(m_file)) {
            if (!isUserTable(entry))
                continue;
            auto table = std::make_unique<Table>();
            table->name = entry.name;
            table->definition = jet4::readTableDef(m_file, jet4::tableDefinitionPage(entry));
            std::vector<const jet4::ColumnInfo*> byNumber;
            for (const jet4::ColumnInfo& c : table->definition.columns)
                byNumber.push_back(&c);
            // stable_sort keeps definition order among equal column numbers, and info takes the
            // same order, so one index names the same column in columns and info.
            std::stable_sort(byNumber.begin(), byNumber.end(),
                             [](const auto* a, const auto* b) { return a->number < b->number; });
            for (const jet4::ColumnInfo* c : byNumber)
                table->columns.push_back({c->name, c->type, c->isLongValue()});
            table->info = std::move(byNumber);
            m_tables.push_back(std::move(table));
        }
    } catch (const jet4::FormatError& e) {
        fail("read the tables of", e.what());
    }
}

Tables::~Tables() = default;

// Always throws, with a message of the form: cannot <action> the database file <path>: <reason>,
// so it is damaged.
void Tables::fail(const std::string& action, const std::string& reason) const {
    throw StoreError("cannot " + action + " the database file " + m_path + ": " + reason +
                     ", so it is damaged");
}

const std::string& Tables::name(std::size_t table) const {
    return m_tables.at(table)->name;
}

const std::vector<TableColumn>& Tables::columns(std::size_t table) const {
    return m_tables.at(table)->columns;
}

std::uint32_t Tables::storedRowCount(std::size_t table) const {
    return m_tables.at(table)->definition.rowCount;
}

Tables::Table& Tables::scanned(std::size_t index) {
    Table& table = *m_tables.at(index);
    // Row locations are read once per table; scanned is set only after the count check passes, so
    // a failed scan is repeated, and throws again, on every later call.
    if (table.scanned)
        return table;
    try {
        table.rows = jet4::tableRowLocations(m_file, table.definition);
    } catch (const jet4::FormatError& e) {
        fail("read table " + table.name + " of", e.what());
    }
    // A difference between the rows found on the pages and the definition's count is treated as
    // damage.
    if (table.rows.size() != table.definition.rowCount)
        fail("read table " + table.name + " of", "it holds " + std::to_string(table.rows.size()) +
                                                     " rows where its definition records " +
                                                     std::to_string(table.definition.rowCount));
    table.scanned = true;
    return table;
}

std::size_t Tables::rowCount(std::size_t table) {
    return scanned(table).rows.size();
}

Cell Tables::value(std::size_t index, std::size_t column, std::size_t row, std::string& scratch) {
    Table& table = scanned(index);
    // column must index columns() and row must be below rowCount(); both index the vectors
    // directly.
    const jet4::ColumnInfo& info = *table.info[column];
    jet4::Value v;
    try {
        v = jet4::readValue(m_file, table.definition, info,
                            jet4::rowAt(m_file, table.definition, table.rows[row]));
    } catch (const jet4::FormatError& e) {
        fail("read table " + table.name + " of", e.what());
    }
    Cell cell;
    // Hands the string to scratch and points the cell into it, so the cell holds only until
    // scratch next changes; size is stored in 32 bits.
    const auto text = [&](std::string s, Cell::Kind kind) {
        scratch = std::move(s);
        cell.kind = kind;
        cell.size = static_cast<std::uint32_t>(scratch.size());
        cell.text = scratch.c_str();
    };
    // A value of none of the four kinds handled here, such as NULL, leaves the default Null cell.
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        cell.kind = Cell::Integer;
        cell.integer = *i;
    } else if (const auto* d = std::get_if<double>(&v)) { // a date
        text(formatJetDate(*d), Cell::Text);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        text(std::move(*s), Cell::Text);
    } else if (auto* b = std::get_if<jet4::Binary>(&v)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(b->bytes.data());
        const std::size_t n = b->bytes.size();
        using jet4::ColumnType;
        // Binary values are read by the column's declared type when long enough for it; a shorter
        // value, or any other type, becomes a Blob of its raw bytes.
        if (info.type == ColumnType::Float && n >= 4) {
            // The four bytes are copied into a float as they lie, in host byte order.
            float f;
            std::memcpy(&f, p, 4);
            cell.kind = Cell::Real;
            cell.real = f;
        } else if (info.type == ColumnType::Double && n >= 8) {
            cell.kind = Cell::Real;
            cell.real = jet4::getDouble(p);
        } else if (info.type == ColumnType::Complex && n >= 4) {
            cell.kind = Cell::Integer;
            // A Complex value is returned as a signed 32-bit integer.
            cell.integer = static_cast<std::int32_t>(jet4::get32(p));
        } else if (info.type == ColumnType::Money && n >= 8) {
            // The first four bytes are the low half; joining the halves and casting to int64
            // restores the sign, so eight bytes of 0xFF give -1, written -0.0001.
            text(formatMoney(
                     static_cast<std::int64_t>(jet4::get32(p) | std::uint64_t{jet4::get32(p + 4)} << 32)),
                 Cell::Text);
        } else if (info.type == ColumnType::Guid && n >= 16) {
            text(formatGuid(b->bytes), Cell::Text);
        } else {
            text(std::move(b->bytes), Cell::Blob);
        }
    }
    return cell;
}

std::optional<std::string> Tables::longValue(std::size_t index, std::size_t column, std::size_t row) {
    // Failures are kept per (table, column, row), so a damaged value throws its stored message
    // again without being decoded; budget and row-scan failures are not kept.
    const auto key = std::make_tuple(index, column, row);
    if (const auto failed = m_failed.find(key); failed != m_failed.end())
        throw StoreError(failed->second);
    Table& table = scanned(index);
    jet4::Value value;
    try {
        value = jet4::readValue(m_file, table.definition, *table.info[column],
                                jet4::rowAt(m_file, table.definition, table.rows[row]));
    } catch (const jet4::FormatError& e) {
        // fail always throws; catching it here records its exact message before rethrowing it
        // unchanged.
        try {
            fail("read a value of table " + table.name + " of", e.what());
        } catch (const StoreError& error) {
            m_failed.emplace(key, error.what());
            throw;
        }
    }
    std::optional<std::string> bytes;
    // Only text and binary values yield bytes; NULL and every other kind give nullopt.
    if (auto* text = std::get_if<std::string>(&value))
        bytes = std::move(*text);
    else if (auto* binary = std::get_if<jet4::Binary>(&value))
        bytes = std::move(binary->bytes);
    if (bytes) {
        // The count grows across calls until resetBudget(), and the value that crosses the limit
        // stays counted, so every later call also throws until the next reset.
        m_budgetUsed += bytes->size();
        if (m_budgetUsed > m_budget)
            fail("read table " + table.name + " of", "it yields more data than it holds");
    }
    return bytes;
}

const std::vector<std::uint32_t>& Tables::order(std::size_t index, std::size_t column, bool descending) {
    Table& table = scanned(index);
    const auto key = std::make_pair(column, descending);
    if (const auto found = table.orders.find(key); found != table.orders.end())
        return found->second;
    // The result holds row indexes 0..n-1, which index rows; each row's rank is read once before
    // sorting.
    std::vector<std::uint32_t> rows(table.rows.size());
    std::iota(rows.begin(), rows.end(), 0u);
    std::string scratch;
    std::vector<std::pair<bool, std::int64_t>> ranks(rows.size());
    for (std::uint32_t r : rows) {
        const Cell c = value(index, column, r, scratch);
        // Rank is (not null, integer or 0): NULL sorts below every value and a non-integer value
        // ranks as 0. With values 5, NULL, 2 the ascending order is rows 1, 2, 0 and the
        // descending one 0, 2, 1.
        ranks[r] = {c.kind != Cell::Null, c.kind == Cell::Integer ? c.integer : 0};
    }
    // Swapping the operands for descending keeps the stable sort's tie order, so equal ranks stay
    // in ascending row order in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        return descending ? ranks[b] < ranks[a] : ranks[a] < ranks[b];
    });
    // The order is stored only once every value has been read; a throw from value leaves nothing
    // cached.
    return table.orders.emplace(key, std::move(rows)).first->second;
}
