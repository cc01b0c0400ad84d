#pragma once

#include <memory>
#include <string>
#include <vector>

class Connection;

// The list query (the program's ADOQuery1): one statement of one line on a Connection, with at most one bound
// text parameter, whose open result is a static snapshot: an exact record count, a current row that moves and
// stops at either end, and fields by position as UTF-8 text. Large values (memos) are read from the file when
// first asked for, so opening a query over many long bodies stays quick.
//
// Failures throw StoreError (store/StoreError.h) with a clear message. Reading a result while the query is
// closed throws the closed-query error. Rows and fields are numbered from 0.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Closes the query and drops its result. No effect when it is closed already.
    void close();

    // Replaces the statement with one line of SQL text (clears it, then adds the line) and drops any bound
    // value. An open query is closed first, as a changed statement makes its result stale.
    void setStatement(const std::string& line);
    const std::string& statement() const;

    // Binds the value of the statement's one placeholder (?), as text compared as data, never read as SQL.
    // Takes effect at the next open.
    void bindText(const std::string& value);

    // Connects the connection on first use, runs the statement and keeps its whole result; the first row is
    // current. Throws when connecting fails, the statement does not compile or run, would change anything, or
    // the number of placeholders is not the number of bound values; the query then stays closed. No effect
    // when already open.
    void open();
    bool isOpen() const;

    // The result's shape: number of fields and their names, in result order.
    int fieldCount() const;
    std::string fieldName(int field) const;

    // The exact number of rows of the result.
    int recordCount() const;

    // True when the result is empty, or a move was stopped at the last row (false again after a move back).
    bool eof() const;
    // True when the result is empty, or a move was stopped at the first row (false again after a move
    // forward).
    bool bof() const;

    // Moves the current row by distance rows; a move past either end stops at that end without failing.
    void moveBy(int distance);

    // The current row, or -1 when the result is empty; setting it (a click on a grid row) takes a row of the
    // result and throws for any other number.
    int currentRow() const;
    void setCurrentRow(int row);

    // Field `field` of the current row as UTF-8 text: integers in decimal, NULL as "", text and memos whole,
    // with every character they hold (a title keeps its CR LF); yes/no as 1 or 0, dates as YYYY-MM-DD
    // HH:MM:SS, other numbers as SQLite writes them. Throws when the query is closed, the result is empty or
    // field is out of range, or when a memo cannot be read from the file (damaged; asking again throws the
    // same without reading again).
    std::string field(int field) const;

    // The same for any row of the result, without moving the current row (for the grid's item model).
    std::string value(int row, int field) const;

    // True when field `field` of row `row` is NULL (value() gives "" for it).
    bool isNull(int row, int field) const;

    struct Impl;

private:
    friend void detachQuery(Query& query);
    std::unique_ptr<Impl> m_impl;
};
