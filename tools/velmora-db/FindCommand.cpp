#include "FindCommand.h"

#include "Connection.h"
#include "Query.h"
#include "Search.h"
#include "StoreError.h"

#include <cstdio>

namespace {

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

int findCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: velmora-db find WORD FILE\n");
        return 2;
    }
    try {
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
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "velmora-db find: cannot write the matches\n");
            return 1;
        }
    } catch (const StoreError& e) {
        std::fprintf(stderr, "velmora-db find: %s\n", e.what());
        return 1;
    }
    return 0;
}
