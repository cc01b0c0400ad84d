// Placeholder implementations so that code written against the headers links while the reader is built.
#include "Connection.h"
#include "Query.h"
#include "StoreError.h"

// Connection's hidden state is only the connection string, so setConnectionString and
// connectionString round-trip even though no connection is ever made.
struct Connection::Impl {
    std::string text;
};
// Query likewise keeps only its statement text; values given to bindText are dropped.
struct Query::Impl {
    std::string statement;
};

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}
Connection::~Connection() = default;
void Connection::setConnectionString(const std::string& text) { m_impl->text = text; }
const std::string& Connection::connectionString() const { return m_impl->text; }
// open always throws StoreError, so connected stays false, and Query::open, which forwards here,
// throws the same error.
void Connection::open() { throw StoreError("the article store is not built yet"); }
bool Connection::connected() const { return false; }
void Connection::close() {}
// Throws whether or not open was tried, since no connection can exist.
std::vector<std::string> Connection::tableNames() const { throw StoreError("not connected"); }
std::string Connection::dataSourceOf(const std::string&) { throw StoreError("not built yet"); }
// Places the path between fixed provider text and fixed option text; for example, "a.mdb" gives
// "...;Data Source=a.mdb;Persist Security Info=False".
std::string Connection::jetConnectionString(const std::string& path)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False";
}
// attach and detach record nothing, and close notifies no query.
void Connection::attach(Query*) {}
void Connection::detach(Query*) {}

Query::Query(Connection& connection) : m_connection(connection), m_impl(std::make_unique<Impl>()) {}
Query::~Query() = default;
void Query::close() {}
void Query::setStatement(const std::string& line) { m_impl->statement = line; }
const std::string& Query::statement() const { return m_impl->statement; }
void Query::bindText(const std::string&) {}
void Query::open() { m_connection.open(); }
// isOpen is always false, so each accessor below throws "the query is closed" instead of returning
// data.
bool Query::isOpen() const { return false; }
int Query::fieldCount() const { throw StoreError("the query is closed"); }
std::string Query::fieldName(int) const { throw StoreError("the query is closed"); }
int Query::recordCount() const { throw StoreError("the query is closed"); }
bool Query::eof() const { throw StoreError("the query is closed"); }
bool Query::bof() const { throw StoreError("the query is closed"); }
void Query::moveBy(int) { throw StoreError("the query is closed"); }
int Query::currentRow() const { throw StoreError("the query is closed"); }
void Query::setCurrentRow(int) { throw StoreError("the query is closed"); }
std::string Query::field(int) const { throw StoreError("the query is closed"); }
std::string Query::value(int, int) const { throw StoreError("the query is closed"); }
bool Query::isNull(int, int) const { throw StoreError("the query is closed"); }
void Query::connectionClosing() {}
