/*
 * Reads a Jet database file through a forked child process that runs runJetReader on it, so a
 * crash or hang while reading ends only the child. The two sides talk over a Unix socket pair, and
 * the child's libmdb messages go to an in-memory log file whose last line is added to error
 * messages. The constructor forks a reader with prefetch on, so the catalog and then each table's
 * scan arrive in order; tables() and beginScan take them in turn. Replies pass through one
 * growable buffer, filled by need() under a per-wait time limit and a total size limit. Any
 * failure kills the reader and throws StoreError, and the next request starts a fresh reader
 * without prefetch, whose catalog must match the first.
 */
#include "JetReader.h"

#include "ReaderWire.h"
#include "StoreError.h"

#include <jet4/Format.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Smallest buffer need() allocates; each read then takes as much as the free space allows, so one
// read can bring in more than was asked for.
constexpr std::size_t ReadChunk = 256 * 1024;

// Turns a waitpid status into the reason shown to the user, e.g. a reader killed by SIGKILL gives
// "the reader crashed (signal 9, " followed by strsignal's name and ")".
std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "the reader crashed (signal " + std::to_string(signal) +
               (name ? std::string(", ") + name : "") + ")";
    }
    if (WIFEXITED(status))
        return "the reader stopped (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "the reader stopped";
}

// Compares only table names, column counts, column names and column types, in order; stored row
// counts and column sizes may differ without the catalog counting as changed.
bool sameCatalog(const std::vector<JetTableInfo>& a, const std::vector<JetTableInfo>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t t = 0; t < a.size(); ++t) {
        if (a[t].name != b[t].name || a[t].columns.size() != b[t].columns.size())
            return false;
        for (std::size_t c = 0; c < a[t].columns.size(); ++c) {
            if (a[t].columns[c].name != b[t].columns[c].name || a[t].columns[c].type != b[t].columns[c].type)
                return false;
        }
    }
    return true;
}

// Readers that were killed but had not ended yet when their connection let go of them. Nothing waits for a
// reader to end (a large one takes a while to give back its memory); they are reaped without waiting whenever
// a reader starts or stops.
std::mutex unreapedLock;
std::vector<pid_t> unreaped;

// waitpid returns 0 only while a child is still running, so each pid that has ended, or that
// waitpid no longer knows, is dropped from the list.
void reapEnded() {
    std::lock_guard<std::mutex> lock(unreapedLock);
    std::erase_if(unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Tries once without waiting and only queues the pid if the reader has not ended yet, so a reader
// that died at once never enters the list.
void reapLater(pid_t pid) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    std::lock_guard<std::mutex> lock(unreapedLock);
    unreaped.push_back(pid);
}

} // namespace

// Returns the last non-empty line of the log, looking only at its final 4096 bytes: for a 10000
// byte log it reads from offset 5904, so a longer last line comes back cut at the front. Gives an
// empty string for a missing, empty or unreadable log.
std::string lastLogLine(int log) {
    struct stat status {};
    if (log < 0 || ::fstat(log, &status) != 0 || status.st_size <= 0)
        return {};
    const off_t from = status.st_size > 4096 ? status.st_size - 4096 : 0;
    std::string text(static_cast<std::size_t>(status.st_size - from), '\0');
    const ssize_t n = ::pread(log, text.data(), text.size(), from);
    if (n <= 0)
        return {};
    text.resize(static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    if (newline != std::string::npos)
        text.erase(0, newline + 1);
    return text;
}

JetReader::JetReader(std::string path, std::chrono::milliseconds patience)
    : m_path(std::move(path)), m_patience(patience) {
    struct stat status {};
    if (::stat(m_path.c_str(), &status) == 0)
        m_fileSize = static_cast<std::uint64_t>(status.st_size);
    // A valid file cannot yield much more data than it holds: UTF-8 takes at most twice the bytes of the
    // stored text. A damaged file whose rows all point at one long value could otherwise fill the memory.
    m_limit = 4 * m_fileSize + (64u << 20);
    launch(true);
}

const std::vector<JetTableInfo>& JetReader::tables() {
    if (!m_catalogPending)
        return m_tables;
    m_catalogPending = false;
    // A reader forked from a program with other threads can, very rarely, stop on a lock that one of them
    // held at the fork. A reader that gives no answer while opening the file is therefore tried once more
    // before the file is taken as damaged.
    try {
        receiveCatalog();
    } catch (const StoreError&) {
        if (!m_timedOut)
            throw;
        start(true);
    }
    return m_tables;
}

JetReader::~JetReader() {
    stop();
}

void JetReader::start(bool prefetch) {
    launch(prefetch);
    receiveCatalog();
}

void JetReader::launch(bool prefetch) {
    m_timedOut = false;
    m_prefetch = prefetch;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        throw StoreError("cannot start the reader for " + m_path + ": " + std::strerror(errno));
    // If memfd_create fails, m_log stays negative, the child logs to /dev/null and error messages
    // simply carry no libmdb line.
    m_log = ::memfd_create("velmora-reader-log", MFD_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(sockets[0]);
        ::close(sockets[1]);
        if (m_log >= 0)
            ::close(m_log);
        m_log = -1;
        throw StoreError("cannot start the reader for " + m_path + ": " + std::strerror(error));
    }
    if (pid == 0) {
        // How the reader ends is its own affair: a crash must end it, whatever handlers the program
        // installed.
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGTERM, SIGINT})
            std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // After fork, a changed parent pid means the program has already ended, so the child quits
        // instead of reading for nobody.
        if (::getppid() != parent)
            ::_exit(0);
        ::close(sockets[0]);
        runJetReader(m_path, sockets[1], m_log >= 0 ? m_log : ::open("/dev/null", O_WRONLY), prefetch);
    }
    ::close(sockets[1]);
    m_pid = pid;
    m_socket = sockets[0];
    // A fresh reader starts a fresh stream, so anything left in the buffer belongs to the old one
    // and is discarded.
    m_end = 0;
    m_position = 0;
    m_received = 0;
}

// The catalog is a status byte, a u32 table count and, per table, a length-prefixed name, a u32
// stored row count and a u32 column count, followed by each column's name, u8 type and u32 size.
void JetReader::receiveCatalog() {
    checkStatus("open");
    std::vector<JetTableInfo> tables(u32());
    for (JetTableInfo& table : tables) {
        table.name = readString();
        table.storedRowCount = u32();
        table.columns.resize(u32());
        for (JetColumnInfo& column : table.columns) {
            column.name = readString();
            column.type = u8();
            column.size = static_cast<int>(u32());
            column.isLong = jet4::isLongValueType(column.type);
        }
    }
    // Only the first reader fills the catalog; a reader started later must report the same tables,
    // because callers already hold indexes into m_tables.
    if (m_tables.empty()) {
        m_tables = std::move(tables);
    } else if (!sameCatalog(m_tables, tables)) {
        stop();
        throw StoreError("the database file " + m_path + " has changed since it was opened");
    }
    // With prefetch, scans of tables 0, 1, 2… follow on the stream; with none, m_prefetchNext
    // equals the table count so beginScan never expects one.
    m_prefetchNext = m_prefetch ? 0 : m_tables.size();
}

// Safe to call repeatedly, as every handle is reset to -1. Setting m_prefetchNext past the last
// table stops beginScan from waiting for scans from a reader that is gone.
void JetReader::stop() {
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    if (m_pid > 0) {
        // The reader holds nothing that needs an orderly end, and it may be stuck inside libmdb.
        ::kill(m_pid, SIGKILL);
        reapLater(m_pid);
    }
    reapEnded();
    m_pid = -1;
    if (m_log >= 0)
        ::close(m_log);
    m_log = -1;
    m_prefetchNext = m_tables.size();
}

void JetReader::failReading(const std::string& what, const std::string& reason) {
    std::string message = "cannot " + what + " the database file " + m_path + ": " + reason;
    // The log line must be read before stop(), which closes m_log.
    const std::string logged = lastLogLine(m_log);
    if (!logged.empty())
        message += " (libmdb: " + logged + ")";
    stop();
    throw StoreError(message);
}

// Makes at least `size` unread bytes available from m_position. Every string_view handed out by
// bytes() points into m_data and is invalid once a later call moves or replaces the buffer.
void JetReader::need(std::size_t size) {
    if (m_end - m_position >= size)
        return;
    if (size > m_limit)
        failReading(m_what, "it yields more data than it holds, so it is damaged");
    // Keep what is left at the front, and make room for at least `size` bytes.
    const std::size_t left = m_end - m_position;
    if (left > 0 && m_position > 0)
        std::memmove(m_data.get(), m_data.get() + m_position, left);
    m_position = 0;
    m_end = left;
    if (m_capacity < std::max(size, ReadChunk)) {
        // Growth at least doubles: with 256 KiB held and 300 KiB needed, the new capacity is
        // max(300 KiB, 256 KiB, 512 KiB) = 512 KiB.
        const std::size_t capacity = std::max({size, ReadChunk, 2 * m_capacity});
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (left > 0)
            std::memcpy(data.get(), m_data.get(), left);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    while (m_end < size) {
        pollfd ready{m_socket, POLLIN, 0};
        // The time limit applies to each wait for data, not to the whole reply, so a slow but
        // steady reader is never cut off.
        const int polled = ::poll(&ready, 1, static_cast<int>(m_patience.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            m_timedOut = true;
            failReading(m_what, "the reader gave no answer for " + std::to_string(m_patience.count()) +
                                    " ms, so the file is taken as damaged");
        }
        const ssize_t n = ::read(m_socket, m_data.get() + m_end, m_capacity - m_end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int status = 0;
            std::string reason = "the reader stopped";
            // The reader has closed its end, so this blocking wait should return at once with how
            // it ended; clearing m_pid keeps stop() from killing or queueing it again.
            if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
                m_pid = -1;
                reason = describeEnd(status);
            }
            failReading(m_what, reason + ", so the file is taken as damaged");
        }
        m_end += static_cast<std::size_t>(n);
        m_received += static_cast<std::uint64_t>(n);
        // m_received counts every byte since the last request, so the limit applies to each reply
        // as a whole, not to a single value.
        if (m_received > m_limit)
            failReading(m_what, "it yields more data than it holds, so it is damaged");
    }
}

std::uint8_t JetReader::u8() {
    need(1);
    return static_cast<std::uint8_t>(m_data[m_position++]);
}

std::uint32_t JetReader::u32() {
    need(4);
    std::uint32_t value;
    // The reader is a fork of this program, so both sides share byte order; memcpy avoids an
    // unaligned load.
    std::memcpy(&value, m_data.get() + m_position, sizeof value);
    m_position += sizeof value;
    return value;
}

std::string_view JetReader::bytes(std::size_t size) {
    need(size);
    std::string_view view(m_data.get() + m_position, size);
    m_position += size;
    return view;
}

std::string JetReader::readString() {
    const std::uint32_t size = u32();
    return std::string(bytes(size));
}

void JetReader::readValue(std::uint8_t kind, WireValue& value) {
    value.kind = kind;
    switch (kind) {
    case ReaderWire::Null:
        return;
    case ReaderWire::Integer:
        std::memcpy(&value.integer, bytes(8).data(), 8);
        return;
    case ReaderWire::Real:
        std::memcpy(&value.real, bytes(8).data(), 8);
        return;
    case ReaderWire::Text:
    // value.bytes points into the buffer and is only valid until the next read; only the field
    // matching kind is set, the others keep earlier values.
    case ReaderWire::Blob: {
        const std::uint32_t size = u32();
        value.bytes = bytes(size);
        return;
    }
    case ReaderWire::Error:
        failReading(m_what, readString());
    default:
        failReading(m_what, "the reader sent something it should not have");
    }
}

void JetReader::checkStatus(const char* what) {
    m_what = what;
    const std::uint8_t status = u8();
    if (status == ReaderWire::Failed)
        failReading(what, readString());
    if (status != ReaderWire::Ok)
        failReading(what, "the reader sent something it should not have");
}

void JetReader::request(const ReaderWire::Writer& message, const char* what) {
    m_what = what;
    // After a failure or a stop, the next request starts a new reader without prefetch and checks
    // its catalog first.
    if (m_pid <= 0)
        start(false);
    const std::string& data = const_cast<ReaderWire::Writer&>(message).bytes();
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a dead reader show up as an error here instead of a SIGPIPE in the
        // program.
        const ssize_t n = ::send(m_socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int status = 0;
            std::string reason = "the reader stopped";
            if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
                m_pid = -1;
                reason = describeEnd(status);
            }
            failReading(what, reason);
        }
        sent += static_cast<std::size_t>(n);
    }
    // The status and data of this reply start a new count for the size limit.
    m_end = 0;
    m_position = 0;
    m_received = 0;
    checkStatus(what);
}

void JetReader::beginScan(std::size_t table) {
    // A prefetched scan of this table is already on the stream, so only its status is read. This
    // needs the previous scan's rows to have been read to their end marker, as prefetched scans
    // follow one another on the same stream.
    if (m_pid > 0 && m_prefetchNext == table) {
        ++m_prefetchNext;
        checkStatus("read the rows of");
        return;
    }
    ReaderWire::Writer message;
    message.u8(ReaderWire::ScanTable);
    message.u32(static_cast<std::uint32_t>(table));
    request(message, "read the rows of");
}

// Each item is 0 for the end of the scan, 1 followed by a u32 row location, or an Error followed
// by its message.
bool JetReader::nextRow(std::uint32_t& location) {
    const std::uint8_t item = u8();
    if (item == 0)
        return false;
    if (item == ReaderWire::Error)
        failReading(m_what, readString());
    if (item != 1)
        failReading(m_what, "the reader sent something it should not have");
    location = u32();
    return true;
}

// The reply holds one kind-tagged value per location, in the order given; onValue must copy any
// text or blob it keeps, as the view dies with the next value.
void JetReader::fetch(std::size_t table, std::size_t column, const std::vector<std::uint32_t>& locations,
                      const std::function<void(const WireValue&)>& onValue) {
    ReaderWire::Writer message;
    message.u8(ReaderWire::FetchValues);
    message.u32(static_cast<std::uint32_t>(table));
    message.u32(static_cast<std::uint32_t>(column));
    message.u32(static_cast<std::uint32_t>(locations.size()));
    message.raw(locations.data(), locations.size() * sizeof(std::uint32_t));
    request(message, "read values from");
    WireValue value;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        readValue(u8(), value);
        onValue(value);
    }
}
