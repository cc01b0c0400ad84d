#pragma once

#include "Tables.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The result of one statement, kept whole: cells row by row. A result column that only passes a long column's
// values through (the statement neither filters, sorts, groups nor computes on them) holds Deferred cells
// naming the table row, so a query over many long bodies reads none of them until one is asked for.
struct ResultSet {
    struct Source {
        std::size_t table = 0;
        std::size_t column = 0;
    };
    std::vector<std::string> names;
    std::vector<std::optional<Source>> deferred; // per result column
    std::size_t rowCount = 0;
    std::vector<Cell> cells; // rowCount × names.size()
    TextPool pool;
};

// SQL on SQLite over the file's tables: each is a virtual table of the same name and columns, which takes
// LIKE filters and single integer-column orders over itself. Statements are read only; one at a time. This
// is the only file that includes sqlite3.h (SqlEngine.cpp).
class SqlEngine {
public:
    // Throws StoreError when SQLite cannot be set up.
    explicit SqlEngine(Tables& tables);
    ~SqlEngine();
    SqlEngine(const SqlEngine&) = delete;
    SqlEngine& operator=(const SqlEngine&) = delete;

    // Runs one statement with its parameters bound as text, in order, and replaces `result` with its rows.
    // Throws StoreError when the statement does not compile, would change anything, has another number of
    // placeholders than parameters, or fails while it runs (the message of a failing read is kept).
    void run(const std::string& statement, const std::vector<std::string>& parameters, ResultSet& result);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
