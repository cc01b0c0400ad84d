// Reads a damaged database file the whole way the window does: the connection opens it and lists its tables,
// each of the window's three statements runs (the search with a keyword that matches the seeds' titles), and
// every value of every row is read, the page's body among them. Whatever the bytes, each step must end in a
// value or a StoreError; anything else (a crash, a hang, another exception, a sanitizer report, memory past
// libFuzzer's limit) is a finding. Deciphering a body has a target of its own (fuzz/cipher).
#include <Connection.h>
#include <Query.h>
#include <Search.h>
#include <StoreError.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void readAll(Connection& connection, std::string_view statement, const char* keyword) {
    Query query(connection);
    query.setStatement(std::string(statement));
    if (keyword)
        query.bindText(keyword);
    try {
        query.open();
        for (int row = 0; row < query.recordCount(); ++row) {
            for (int field = 0; field < query.fieldCount(); ++field) {
                try {
                    query.value(row, field);
                    query.isNull(row, field);
                } catch (const StoreError&) {
                }
            }
        }
    } catch (const StoreError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The store opens files by path: the bytes go into an anonymous in-memory file named through /proc.
    static const int fd = ::memfd_create("fuzz_store.mdb", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    Connection connection;
    connection.setConnectionString(Connection::jetConnectionString("/proc/self/fd/" + std::to_string(fd)));
    try {
        connection.open();
        connection.tableNames();
    } catch (const StoreError&) {
        return 0;
    }
    readAll(connection, RefreshStatement, nullptr);
    readAll(connection, AllArticlesStatement, nullptr);
    readAll(connection, TitleSearchStatement, "o");
    return 0;
}
