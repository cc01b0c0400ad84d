#pragma once

#include <memory>
#include <string>
#include <vector>

class Query;

// The database connection (the program's ADOConnection1): a Jet 4.0 file named by an OLE DB connection
// string, read only. The file is read with jet4's bounds-checked reader, so a damaged file becomes a failed
// open or a failed read with a message, never a crash; statements run on SQLite over the file's tables.
//
// Failures throw StoreError (store/StoreError.h) with a clear message. Not thread-safe: one thread uses a
// connection and its queries.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sets the connection string; nothing is checked or opened until the next connect. The accepted form is
    // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False": keys compare without
    // regard to case, blanks around keys and values are ignored, and a value may be enclosed in double or
    // single quotes (a quote of the same kind inside is doubled). Any other provider, a missing Data Source
    // or an unknown key makes the next connect throw. Setting it while connected takes effect after close().
    void setConnectionString(const std::string& text);
    const std::string& connectionString() const;

    // Connects when not connected: parses the connection string, checks the file and reads its catalog and
    // table definitions; the file stays open until close(). Queries call this on their first open. Throws
    // when the string is refused or the file is missing, a folder, empty, truncated, damaged or no Jet
    // database; the connection then stays closed.
    void open();
    bool connected() const;

    // Closes every query of this connection, then the connection. No effect when not connected. Destroying
    // the connection closes it; its queries then stay closed and can no longer open.
    void close();

    // The user tables of the connected file, in catalog order. Throws when not connected.
    std::vector<std::string> tableNames() const;

    // Parses a connection string and returns its Data Source; throws StoreError as connect would.
    static std::string dataSourceOf(const std::string& connectionString);

    // The connection string for a database file at path, in the accepted form; the path is quoted when it
    // holds a
    // ';', a quote or blanks at either end.
    static std::string jetConnectionString(const std::string& path);

    struct Impl;

private:
    friend class Query;
    std::unique_ptr<Impl> m_impl;
};
