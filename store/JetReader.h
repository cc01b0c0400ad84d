#pragma once

#include "ReaderWire.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The connection's side of the reader process (JetFile.cpp): starts it, asks it for rows and values, and
// turns everything that can go wrong with it (a crash, no answer in time, too much data, an error it reports)
// into a StoreError that names the file. A reader that died is started again for the next request.

struct JetColumnInfo {
    std::string name;
    int type = 0; // the Jet column type (1 yes/no ... 12 memo)
    int size = 0;
    bool isLong = false; // memo or OLE object: read by location when asked for, not by the scan
};

struct JetTableInfo {
    std::string name;
    std::uint32_t storedRowCount = 0; // what the table definition says
    std::vector<JetColumnInfo> columns;
};

// One value as it arrives; text and bytes are valid during the callback only.
struct WireValue {
    std::uint8_t kind = 0; // ReaderWire::Kind
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;
};

class JetReader {
public:
    // Starts the reader for the file at path; it opens the file while the caller goes on. Throws StoreError
    // when no reader can be started.
    JetReader(std::string path, std::chrono::milliseconds patience);
    ~JetReader();
    JetReader(const JetReader&) = delete;
    JetReader& operator=(const JetReader&) = delete;

    // The file's user tables, waiting for the reader to have read them on first use. Throws StoreError when
    // the reader cannot open the file or gives no answer within `patience`.
    const std::vector<JetTableInfo>& tables();

    // Every row of the table: after beginScan, nextRow gives each row's location until it returns false, and
    // after each row nextValue gives the values of the columns that are not long, in column order.
    // The reader scans every table on its own right after opening the file, in table order, while the
    // connection sets up SQL; those scans must be taken in that order (prefetched() names the next one), and
    // before any other request is made.
    void beginScan(std::size_t table);
    std::optional<std::size_t> prefetched() const {
        return m_prefetchNext < m_tables.size() ? std::optional<std::size_t>(m_prefetchNext) : std::nullopt;
    }
    bool nextRow(std::uint32_t& location);
    void nextValue(WireValue& value) { readValue(u8(), value); }

    // The values of one column at the given locations, one onValue call each, in order.
    void fetch(std::size_t table, std::size_t column, const std::vector<std::uint32_t>& locations,
               const std::function<void(const WireValue&)>& onValue);

private:
    void start(bool prefetch);
    void launch(bool prefetch);
    void receiveCatalog();
    void stop();
    void request(const ReaderWire::Writer& message, const char* what);
    void checkStatus(const char* what);
    [[noreturn]] void failReading(const std::string& what, const std::string& reason);
    void need(std::size_t size);
    std::uint8_t u8();
    std::uint32_t u32();
    std::string_view bytes(std::size_t size);
    std::string readString();
    void readValue(std::uint8_t kind, WireValue& value);

    std::string m_path;
    std::chrono::milliseconds m_patience;
    std::uint64_t m_fileSize = 0;
    pid_t m_pid = -1;
    int m_socket = -1;
    int m_log = -1;
    std::unique_ptr<char[]> m_data; // what has come from the reader: [m_position, m_end) not yet taken
    std::size_t m_capacity = 0;
    std::size_t m_end = 0;
    std::size_t m_position = 0;
    std::uint64_t m_received = 0;
    std::uint64_t m_limit = 0;
    const char* m_what = "";
    bool m_timedOut = false;        // the last failure was a reader that gave no answer
    bool m_prefetch = false;        // the running reader sends every table's scan unasked
    bool m_catalogPending = true;   // the first reader's catalog has not been taken yet
    std::size_t m_prefetchNext = 0; // the table whose scan comes next unasked; tables.size() when none
    std::vector<JetTableInfo> m_tables;
};

// The last line written to the reader's log (libmdb's messages), or "".
std::string lastLogLine(int log);

// The reader process's main loop (JetFile.cpp); never returns.
// With `prefetch`, it sends the scan of every table right after the catalog.
[[noreturn]] void runJetReader(const std::string& path, int socket, int logFile, bool prefetch);
