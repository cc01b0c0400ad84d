#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class Query;

// The database connection (the program's ADOConnection1): a Jet 4.0 file named by an OLE DB connection
// string, read only. The file is read with libmdb in a separate reader process, so a damaged file that would
// crash or hang the reader becomes a failed open here; statements run on SQLite over the file's tables.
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

    // Connects when not connected: parses the connection string, checks the file and starts its reader, which
    // lives until close(). Queries call this on their first open. Throws when the string is refused or the
    // file is missing, a folder, empty, truncated, damaged or no Jet database; the connection then stays
    // closed.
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

    // How long the reader may take to answer before the file is taken as damaged (default 5 seconds). The
    // reader answers a sound file at once, however large: this only bounds a reader that libmdb has sent into
    // an endless loop. Applies to connections opened afterwards.
    static void setReaderPatience(std::chrono::milliseconds patience);

    struct Impl;

private:
    friend class Query;
    std::unique_ptr<Impl> m_impl;
};
