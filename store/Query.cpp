/*
 * Implements the list query as a snapshot of one statement's result. open has the connection's
 * engine run the statement with the bound parameters and keeps the whole ResultSet; every read
 * after that works on that snapshot by row and field number. A deferred cell is read from the
 * connection's Tables each time it is asked for. A Query adds itself to its connection's queries
 * set and removes itself when destroyed, unless detachQuery has cleared its connection first.
 */
#include "Query.h"

#include "ConnectionImpl.h"
#include "StoreError.h"

#include <algorithm>
#include <optional>
#include <string>

struct Query::Impl {
    Connection* connection = nullptr;
    std::string statement;
    std::vector<std::string> parameters;
    bool open = false;
    ResultSet result;
    // -1 means there is no current row; eof and bof start true, so a closed or empty query reads
    // as being at both ends.
    int current = -1;
    bool eof = true;
    bool bof = true;

    void requireOpen() const {
        if (!open)
            throw StoreError("the query is closed");
    }

    void requireCell(int row, int field) const {
        requireOpen();
        if (row < 0 || static_cast<std::size_t>(row) >= result.rowCount)
            throw StoreError("row " + std::to_string(row) + " is not in the result, which has " +
                             std::to_string(result.rowCount) + " rows");
        if (field < 0 || static_cast<std::size_t>(field) >= result.names.size())
            throw StoreError("field " + std::to_string(field) + " is not in the result, which has " +
                             std::to_string(result.names.size()) + " fields");
    }

    // Cells are stored row by row: with 3 fields, row 2 field 1 is cells[2*3+1], cells[7]. Call
    // requireCell first, as no bound is checked here.
    const Cell& cell(int row, int field) const {
        return result
            .cells[static_cast<std::size_t>(row) * result.names.size() + static_cast<std::size_t>(field)];
    }

    // The long value behind a deferred cell, read from its table now. One value is read at a time, each
    // within the whole budget.
    std::optional<std::string> resolve(const Cell& cell, int field) const {
        // SqlEngine only makes a cell Deferred in a column that has a source, and the cell's
        // integer is the row number in that table.
        const ResultSet::Source& source = *result.deferred[static_cast<std::size_t>(field)];
        Tables& tables = *connection->m_impl->tables;
        tables.resetBudget();
        return tables.longValue(source.table, source.column, static_cast<std::size_t>(cell.integer));
    }
};

void closeQuery(Query& query) {
    query.close();
}

void detachQuery(Query& query) {
    query.close();
    // After this, open throws and the destructor no longer touches the connection's set.
    query.m_impl->connection = nullptr;
}

Query::Query(Connection& connection) : m_impl(std::make_unique<Impl>()) {
    m_impl->connection = &connection;
    connection.m_impl->queries.insert(this);
}

Query::~Query() {
    if (m_impl->connection)
        m_impl->connection->m_impl->queries.erase(this);
}

void Query::close() {
    m_impl->open = false;
    m_impl->result = ResultSet();
    m_impl->current = -1;
    m_impl->eof = m_impl->bof = true;
}

void Query::setStatement(const std::string& line) {
    close();
    m_impl->statement = line;
    m_impl->parameters.clear();
}

const std::string& Query::statement() const {
    return m_impl->statement;
}

void Query::bindText(const std::string& value) {
    m_impl->parameters.assign(1, value);
}

void Query::open() {
    if (m_impl->open)
        return;
    if (m_impl->connection == nullptr)
        throw StoreError("the query's connection no longer exists");
    Connection& connection = *m_impl->connection;
    connection.open();
    ResultSet result;
    // Only bad_alloc is turned into a StoreError here; any other exception passes through
    // unchanged.
    try {
        connection.m_impl->engine->run(m_impl->statement, m_impl->parameters, result);
    } catch (const std::bad_alloc&) {
        throw StoreError("not enough memory for the result of \"" + m_impl->statement + "\"");
    }
    // The result is kept only after run succeeds, so a failed open leaves the query closed with
    // its old empty state.
    m_impl->result = std::move(result);
    m_impl->open = true;
    const bool empty = m_impl->result.rowCount == 0;
    // Empty result: current is -1 and both flags are true; otherwise row 0 is current and both
    // flags are false.
    m_impl->current = empty ? -1 : 0;
    m_impl->eof = m_impl->bof = empty;
}

bool Query::isOpen() const {
    return m_impl->open;
}

int Query::fieldCount() const {
    m_impl->requireOpen();
    return static_cast<int>(m_impl->result.names.size());
}

std::string Query::fieldName(int field) const {
    m_impl->requireOpen();
    if (field < 0 || static_cast<std::size_t>(field) >= m_impl->result.names.size())
        throw StoreError("field " + std::to_string(field) + " is not in the result");
    return m_impl->result.names[static_cast<std::size_t>(field)];
}

int Query::recordCount() const {
    m_impl->requireOpen();
    return static_cast<int>(m_impl->result.rowCount);
}

bool Query::eof() const {
    m_impl->requireOpen();
    return m_impl->eof;
}

bool Query::bof() const {
    m_impl->requireOpen();
    return m_impl->bof;
}

// With 5 rows and row 3 current, moveBy(4) gives target 7 > last 4, so eof is set and row 4
// becomes current. A later moveBy(-10) clears eof, sets bof and stops at row 0.
void Query::moveBy(int distance) {
    m_impl->requireOpen();
    if (m_impl->result.rowCount == 0 || distance == 0)
        return;
    // The sum is computed in long long so that current + distance cannot overflow int.
    const long long last = static_cast<long long>(m_impl->result.rowCount) - 1;
    const long long target = static_cast<long long>(m_impl->current) + distance;
    if (distance > 0) {
        m_impl->bof = false;
        m_impl->eof = target > last;
        m_impl->current = static_cast<int>(std::min(target, last));
    } else {
        m_impl->eof = false;
        m_impl->bof = target < 0;
        m_impl->current = static_cast<int>(std::max(target, 0LL));
    }
}

int Query::currentRow() const {
    m_impl->requireOpen();
    return m_impl->current;
}

void Query::setCurrentRow(int row) {
    // Field 0 is passed only to check the row, but this also throws when the result has no fields.
    m_impl->requireCell(row, 0);
    m_impl->current = row;
    m_impl->eof = m_impl->bof = false;
}

std::string Query::field(int field) const {
    m_impl->requireOpen();
    if (m_impl->current < 0)
        throw StoreError("the result is empty, so it has no current row");
    return value(m_impl->current, field);
}

std::string Query::value(int row, int field) const {
    m_impl->requireCell(row, field);
    const Cell& cell = m_impl->cell(row, field);
    switch (cell.kind) {
    case Cell::Deferred:
        // A NULL long value gives "". Each call reads the value from the file again.
        return m_impl->resolve(cell, field).value_or(std::string());
    case Cell::Integer:
        return std::to_string(cell.integer);
    case Cell::Text:
    case Cell::Blob:
        return std::string(cell.text, cell.size);
    // Null cells, and any kind not listed above, give an empty string.
    default:
        return {};
    }
}

bool Query::isNull(int row, int field) const {
    m_impl->requireCell(row, field);
    const Cell& cell = m_impl->cell(row, field);
    // Whether a deferred cell is NULL is only known once its value has been read.
    if (cell.kind == Cell::Deferred)
        return !m_impl->resolve(cell, field).has_value();
    return cell.kind == Cell::Null;
}
