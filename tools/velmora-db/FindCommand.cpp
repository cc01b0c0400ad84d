/*
 * Runs the program's own title search on a database file and prints each match as one line of 编号,
 * a tab and the escaped title. The whole output is built first and written with one fwrite, so a
 * failed write or flush is reported once, after the connection is closed.
 */
#include "Commands.h"
#include "Connection.h"
#include "Query.h"
#include "Search.h"

#include <cstdio>

namespace {

// Escaping the backslash too keeps titles apart: a real tab in "a<tab>b" prints as a\tb, while a
// title that already holds a\tb prints as a\\tb, and every match stays on one line.
void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

int findCommand(const CommandArguments& args) {
    if (args.size() != 2)
        return misuse("find");
    Connection connection;
    connection.setConnectionString(Connection::jetConnectionString(args[1]));
    Query query(connection);
    query.setStatement(std::string(TitleSearchStatement));
    query.bindText(RemoveStockPhrases(args[0]));
    query.open();
    std::string out;
    const int rows = query.recordCount();
    for (int row = 0; row < rows; ++row) {
        out += query.value(row, 0);
        out += '\t';
        appendEscaped(out, query.value(row, 1));
        out += '\n';
    }
    connection.close();
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return report("find", "cannot write the matches", 1);
    return 0;
}
