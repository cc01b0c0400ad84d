// The reader process: opens a Jet file with libmdb and answers the connection's requests over a socket.
// This is the only file that includes mdbtools.h. It runs in a child process made by fork, so whatever a
// damaged file does to libmdb (a crash, an endless loop) ends this process only; the connection sees a failed
// request.
#include "JetReader.h"
#include "ReaderWire.h"

#include <jet4/Format.h>

#include <fcntl.h>
#include <glib.h>
#include <mdbtools.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct HandleDeleter {
    void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableDeleter {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
struct GlibDeleter {
    void operator()(void* text) const { g_free(text); }
};
struct CDeleter {
    void operator()(void* bytes) const { std::free(bytes); }
};
using GlibText = std::unique_ptr<char, GlibDeleter>;

// Text values of a table row are at most one page; converted to UTF-8 they grow at most twofold.
constexpr std::size_t TextBindSize = 2 * jet4::PageSize + 16;

// A Jet date is a count of days since 1899-12-30 whose fraction is the time of day; before that day the count
// is negative and the fraction still counts forward from midnight. Written as "YYYY-MM-DD HH:MM:SS". libmdb's
// own formatting goes through struct tm and gets years before 1900 and after 9998 wrong.
std::string formatJetDate(double value) {
    if (!(value > -700000.0 && value < 3000000.0)) // NaN, or far outside years 100..9999
        return {};
    double days = value < 0 ? std::ceil(value) : std::floor(value);
    long long seconds = std::llround(std::fabs(value - days) * 86400.0);
    if (seconds >=
        86400) { // rounded up to the next midnight, which is the next day on either side of 1899-12-30
        seconds -= 86400;
        days += 1;
    }
    // Civil date from a day count (proleptic Gregorian), counted from 0000-03-01.
    const long long z = static_cast<long long>(days) - 25569 + 719468; // 25569: 1899-12-30 to 1970-01-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

// Answers go out in pieces. The first piece of an answer is small, so that the connection can start on it
// while the rest is read; the pieces then double up to FlushSize, so that a large table costs few wake-ups.
class Channel {
public:
    static constexpr std::size_t FirstPiece = 16 * 1024;
    static constexpr std::size_t FlushSize = 256 * 1024;

    explicit Channel(int fd) : m_fd(fd) { m_out.bytes().reserve(FlushSize + 64 * 1024); }

    // Reads exactly size bytes; the connection closing its end ends the reader.
    void read(void* data, std::size_t size) {
        auto* out = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = ::read(m_fd, out, size);
            if (n == 0)
                ::_exit(0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ::_exit(0);
            }
            out += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    std::uint8_t u8() {
        std::uint8_t v;
        read(&v, sizeof v);
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v;
        read(&v, sizeof v);
        return v;
    }

    ReaderWire::Writer& out() { return m_out; }
    void flushIfFull() {
        if (m_out.bytes().size() >= m_piece) {
            send();
            m_piece = std::min(2 * m_piece, FlushSize);
        }
    }
    // Sends what is held; the next answer starts with a small piece again.
    void flush() {
        send();
        m_piece = FirstPiece;
    }

private:
    void send() {
        const std::string& bytes = m_out.bytes();
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ::_exit(0);
            }
            sent += static_cast<std::size_t>(n);
        }
        m_out.bytes().clear();
    }

    int m_fd;
    ReaderWire::Writer m_out;
    std::size_t m_piece = FirstPiece;
};

// libmdb reports trouble only as text on stderr. In the reader, stderr is a stream in memory, so that the
// reader can tell cheaply whether reading a value made libmdb complain, and quote the complaint.
class LibmdbLog {
public:
    LibmdbLog() {
        if (FILE* memory = ::open_memstream(&m_text, &m_size)) {
            stderr = memory;
            stdout = memory;
        }
    }
    std::size_t size() {
        std::fflush(stderr);
        return m_size;
    }
    std::string lastLine() {
        std::string text(m_text ? m_text : "", size());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::size_t newline = text.rfind('\n');
        return newline == std::string::npos ? text : text.substr(newline + 1);
    }

private:
    char* m_text = nullptr;
    std::size_t m_size = 0;
};

bool isLongColumn(const MdbColumn* column) {
    return jet4::isLongValueType(column->col_type);
}

class JetFile {
public:
    JetFile(MdbHandle* handle, Channel& channel, LibmdbLog& log)
        : m_handle(handle), m_channel(channel), m_log(log) {}

    bool readCatalog(std::string& error) {
        GPtrArray* catalog = mdb_read_catalog(m_handle.get(), MDB_TABLE);
        if (catalog == nullptr) {
            error = "its catalog of tables cannot be read";
            return false;
        }
        for (guint i = 0; i < catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
            if (entry == nullptr || !mdb_is_user_table(entry))
                continue;
            std::unique_ptr<MdbTableDef, TableDeleter> table(mdb_read_table(entry));
            if (table == nullptr || mdb_read_columns(table.get()) == nullptr) {
                error = std::string("the definition of table ") + entry->object_name + " cannot be read";
                return false;
            }
            m_tables.push_back(std::move(table));
        }
        return true;
    }

    std::uint32_t tableCount() const { return static_cast<std::uint32_t>(m_tables.size()); }

    void sendCatalog() {
        ReaderWire::Writer& out = m_channel.out();
        out.u8(ReaderWire::Ok);
        out.u32(static_cast<std::uint32_t>(m_tables.size()));
        for (const auto& table : m_tables) {
            out.string(table->entry->object_name);
            out.u32(table->num_rows);
            out.u32(table->num_cols);
            for (guint c = 0; c < table->num_cols; ++c) {
                auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                out.string(column->name);
                out.u8(static_cast<std::uint8_t>(column->col_type));
                out.u32(static_cast<std::uint32_t>(column->col_size));
            }
        }
        m_channel.flush();
    }

    // Every row of the table in storage order: its location and the values of its columns that are not memos
    // or OLE objects (those are fetched by location when asked for).
    void scan(std::uint32_t tableNumber) {
        MdbTableDef* table = tableAt(tableNumber);
        ReaderWire::Writer& out = m_channel.out();
        if (table == nullptr) {
            fail("there is no such table");
            return;
        }
        out.u8(ReaderWire::Ok);
        std::vector<MdbField> fields(table->num_cols);
        mdb_rewind_table(table);
        const int rowCountOffset = m_handle->fmt->row_count_offset;
        while (mdb_read_next_dpg(table) > 0) {
            const std::uint32_t page = table->cur_phys_pg;
            const unsigned int rows =
                static_cast<unsigned int>(mdb_get_int16(m_handle->pg_buf, rowCountOffset));
            // A row is known by its location, which has room for the row numbers of a sound page only: the
            // rows of a page that counts more would be taken for rows of other pages.
            if (!jet4::hasLocation(page, rows == 0 ? 0 : rows - 1)) {
                out.u8(ReaderWire::Error);
                out.string("page " + std::to_string(page) + " of table " + table->entry->object_name +
                           " counts " + std::to_string(rows) + " rows, more than the " +
                           std::to_string(jet4::MaxRowsPerPage) + " a page holds, so the file is damaged");
                m_channel.flush();
                return;
            }
            for (unsigned int row = 0; row < rows; ++row) {
                if (!crack(table, row, fields))
                    continue;
                out.u8(1);
                out.u32(jet4::pgRow(page, row));
                for (guint c = 0; c < table->num_cols; ++c) {
                    auto* column =
                        static_cast<MdbColumn*>(g_ptr_array_index(table->columns, fields[c].colnum));
                    if (!isLongColumn(column))
                        putValue(column, fields[c]);
                }
                m_channel.flushIfFull();
            }
        }
        out.u8(0);
        m_channel.flush();
    }

    // The values of one column at the given row locations, in the order asked. A row that is no longer where
    // the scan found it ends the answer with an error item in its place.
    void fetch(std::uint32_t tableNumber, std::uint32_t columnNumber,
               const std::vector<std::uint32_t>& locations) {
        MdbTableDef* table = tableAt(tableNumber);
        if (table == nullptr || columnNumber >= table->num_cols) {
            fail("there is no such column");
            return;
        }
        ReaderWire::Writer& out = m_channel.out();
        out.u8(ReaderWire::Ok);
        std::vector<MdbField> fields(table->num_cols);
        for (std::uint32_t location : locations) {
            const std::uint32_t page = jet4::pgRowPage(location);
            const unsigned int row = jet4::pgRowRow(location);
            if (!readDataPage(table, page) || !crack(table, row, fields)) {
                out.u8(ReaderWire::Error);
                out.string("a row of table " + std::string(table->entry->object_name) +
                           " is no longer where it was: the file has changed or is damaged");
                break;
            }
            m_valueFailed = false;
            for (guint c = 0; c < table->num_cols; ++c) {
                if (static_cast<guint>(fields[c].colnum) == columnNumber) {
                    putValue(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, columnNumber)),
                             fields[c]);
                    break;
                }
            }
            if (m_valueFailed)
                break;
            m_channel.flushIfFull();
        }
        m_channel.flush();
    }

    void fail(const std::string& message) {
        const std::string complaint = m_log.lastLine();
        ReaderWire::Writer& out = m_channel.out();
        out.u8(ReaderWire::Failed);
        out.string(message + (complaint.empty() ? std::string() : " (libmdb: " + complaint + ")"));
        m_channel.flush();
    }

private:
    MdbTableDef* tableAt(std::uint32_t number) const {
        return number < m_tables.size() ? m_tables[number].get() : nullptr;
    }

    bool readDataPage(MdbTableDef* table, std::uint32_t page) {
        if (page == 0 || mdb_read_pg(m_handle.get(), page) != m_handle->fmt->pg_size)
            return false;
        return m_handle->pg_buf[0] == static_cast<unsigned char>(jet4::PageType::Data) &&
               static_cast<unsigned long>(mdb_get_int32(m_handle->pg_buf, jet4::DataPage::OwnerAt)) ==
                   table->entry->table_pg;
    }

    // Splits row `row` of the data page in pg_buf into fields; false for a deleted, empty or unreadable row.
    bool crack(MdbTableDef* table, unsigned int row, std::vector<MdbField>& fields) {
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(m_handle.get(), static_cast<int>(row), &start, &size) != 0 || size == 0)
            return false;
        if (start & jet4::RowOverflowFlag) // libmdb takes this flag for a deleted row
            return false;
        start &= jet4::RowOffsetMask;
        return mdb_crack_row(table, start, size, fields.data()) >= 0;
    }

    void putValue(MdbColumn* column, const MdbField& field) {
        ReaderWire::Writer& out = m_channel.out();
        unsigned char* page = m_handle->pg_buf;
        // A yes/no column keeps its value in the null mask: a set bit is yes.
        if (column->col_type == MDB_BOOL) {
            out.u8(ReaderWire::Integer);
            out.i64(field.is_null ? 0 : 1);
            return;
        }
        if (field.is_null) {
            out.u8(ReaderWire::Null);
            return;
        }
        const int start = field.start;
        const auto inPage = [&](int size) {
            return start >= 0 && size >= 0 && start + size <= static_cast<int>(m_handle->fmt->pg_size);
        };
        switch (column->col_type) {
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX: {
            const int size = column->col_type == MDB_BYTE ? 1 : column->col_type == MDB_INT ? 2 : 4;
            if (!inPage(size))
                break;
            std::int64_t value = 0;
            if (size == 1)
                value = mdb_get_byte(page, start);
            else if (size == 2)
                value = static_cast<std::int16_t>(mdb_get_int16(page, start));
            else
                value = static_cast<std::int32_t>(mdb_get_int32(page, start));
            out.u8(ReaderWire::Integer);
            out.i64(value);
            return;
        }
        case MDB_FLOAT:
            if (!inPage(4))
                break;
            out.u8(ReaderWire::Real);
            out.f64(mdb_get_single(page, start));
            return;
        case MDB_DOUBLE:
            if (!inPage(8))
                break;
            out.u8(ReaderWire::Real);
            out.f64(mdb_get_double(page, start));
            return;
        case MDB_TEXT:
            if (field.siz <= 0) {
                out.u8(ReaderWire::Text);
                out.string({});
                return;
            }
            // libmdb converts into a buffer of the bind size, which it allocates for every value: size it to
            // this value (UTF-8 takes at most twice the stored bytes), so small titles take small buffers.
            mdb_set_bind_size(m_handle.get(), 2 * static_cast<std::size_t>(field.siz) + 16);
            putText(GlibText(mdb_col_to_string(m_handle.get(), page, start, MDB_TEXT, field.siz)));
            return;
        case MDB_MEMO:
            putMemo(field);
            return;
        case MDB_DATETIME:
            if (!inPage(8))
                break;
            out.u8(ReaderWire::Text);
            out.string(formatJetDate(mdb_get_double(page, start)));
            return;
        case MDB_REPID:
            putText(GlibText(mdb_col_to_string(m_handle.get(), page, start, column->col_type, field.siz)));
            return;
        case MDB_MONEY:
            putText(GlibText(mdb_money_to_string(m_handle.get(), start)));
            return;
        case MDB_NUMERIC:
            putText(
                GlibText(mdb_numeric_to_string(m_handle.get(), start, column->col_scale, column->col_prec)));
            return;
        case MDB_BINARY:
            if (!inPage(field.siz))
                break;
            out.u8(ReaderWire::Blob);
            out.string(std::string_view(reinterpret_cast<const char*>(page + start),
                                        static_cast<std::size_t>(field.siz)));
            return;
        case MDB_OLE:
            putOle(column, field);
            return;
        default:
            break;
        }
        out.u8(ReaderWire::Null);
    }

    void putText(GlibText text) {
        ReaderWire::Writer& out = m_channel.out();
        out.u8(ReaderWire::Text);
        out.string(text ? std::string_view(text.get()) : std::string_view());
    }

    // libmdb converts a memo into a buffer of the bind size and cuts what does not fit, so the bind size is
    // raised to what this memo can need: UTF-8 takes at most twice the bytes of the stored text.
    void putMemo(const MdbField& field) {
        std::size_t stored = static_cast<std::size_t>(field.siz > 0 ? field.siz : 0);
        std::uint32_t declared = 0;
        if (field.siz >= MDB_MEMO_OVERHEAD && field.start >= 0 &&
            field.start + 4 <= static_cast<int>(m_handle->fmt->pg_size)) {
            const std::uint32_t header =
                static_cast<std::uint32_t>(mdb_get_int32(m_handle->pg_buf, field.start));
            declared = header & 0x3FFFFFFFu;
            if ((header & 0xff000000u) == 0) // spread over pages: the header holds the whole length
                stored = std::max<std::size_t>(stored, header);
            else
                stored = std::max<std::size_t>(stored, static_cast<std::size_t>(m_handle->fmt->pg_size));
        }
        const std::size_t logged = m_log.size();
        mdb_set_bind_size(m_handle.get(), 2 * stored + 16);
        GlibText text(mdb_col_to_string(m_handle.get(), m_handle->pg_buf, field.start, MDB_MEMO, field.siz));
        // libmdb gives what it could gather of a memo whose pages it cannot follow, the empty text or a part,
        // and at most a warning on stderr. A memo that records a length and comes back empty, or that made
        // libmdb complain, has lost text: that must not pass for the entry.
        const bool lost = declared > 0 && (!text || text.get()[0] == '\0');
        if (lost || m_log.size() != logged) {
            const std::string complaint = m_log.lastLine();
            ReaderWire::Writer& out = m_channel.out();
            out.u8(ReaderWire::Error);
            out.string("a memo value is damaged: its text cannot be read whole" +
                       (complaint.empty() ? std::string() : " (libmdb: " + complaint + ")"));
            m_valueFailed = true;
            return;
        }
        putText(std::move(text));
    }

    void putOle(MdbColumn* column, const MdbField& field) {
        ReaderWire::Writer& out = m_channel.out();
        if (field.siz < MDB_MEMO_OVERHEAD || field.start < 0 ||
            field.start + MDB_MEMO_OVERHEAD > static_cast<int>(m_handle->fmt->pg_size)) {
            out.u8(ReaderWire::Null);
            return;
        }
        // mdb_ole_read_full reads the 12-byte header from the bound buffer and copies chunks through it.
        std::vector<char> chunk(MDB_BIND_SIZE * 64 + 4096);
        std::memcpy(chunk.data(), m_handle->pg_buf + field.start, MDB_MEMO_OVERHEAD);
        column->bind_ptr = chunk.data();
        column->cur_value_start = field.start;
        column->cur_value_len = field.siz;
        std::size_t size = 0;
        std::unique_ptr<void, CDeleter> bytes(mdb_ole_read_full(m_handle.get(), column, &size));
        column->bind_ptr = nullptr;
        out.u8(ReaderWire::Blob);
        out.string(bytes ? std::string_view(static_cast<const char*>(bytes.get()), size)
                         : std::string_view());
    }

    std::unique_ptr<MdbHandle, HandleDeleter> m_handle;
    Channel& m_channel;
    std::vector<std::unique_ptr<MdbTableDef, TableDeleter>> m_tables;
    LibmdbLog& m_log;
    bool m_valueFailed = false; // the last value sent was an Error item
};

// libmdb reads each page through its stdio stream with a seek to the end (to check the size), a tell, a seek
// and a read: four system calls a page. This stream answers the seeks from what it knows and reads a page
// with one pread. It takes the place of libmdb's own stream once the file is open.
struct PageStream {
    int fd = -1;
    off64_t size = 0;
    off64_t position = 0;

    static ssize_t read(void* cookie, char* buffer, std::size_t size) {
        auto* stream = static_cast<PageStream*>(cookie);
        ssize_t n;
        do {
            n = ::pread(stream->fd, buffer, size, stream->position);
        } while (n < 0 && errno == EINTR);
        if (n > 0)
            stream->position += n;
        return n;
    }
    static int seek(void* cookie, off64_t* offset, int whence) {
        auto* stream = static_cast<PageStream*>(cookie);
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream->position : stream->size;
        if (base + *offset < 0)
            return -1;
        stream->position = base + *offset;
        *offset = stream->position;
        return 0;
    }
    static int close(void* cookie) {
        auto* stream = static_cast<PageStream*>(cookie);
        ::close(stream->fd);
        delete stream;
        return 0;
    }
};

void usePageStream(MdbHandle* handle, const std::string& path) {
    auto* stream = new PageStream;
    struct stat status {};
    stream->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (stream->fd < 0 || ::fstat(stream->fd, &status) != 0) {
        if (stream->fd >= 0)
            ::close(stream->fd);
        delete stream;
        return; // libmdb keeps its own stream
    }
    stream->size = status.st_size;
    FILE* file =
        ::fopencookie(stream, "r", {&PageStream::read, nullptr, &PageStream::seek, &PageStream::close});
    if (file == nullptr) {
        PageStream::close(stream);
        return;
    }
    // A buffer of one page: every read after a seek is then one pread of a whole page (without a buffer,
    // stdio would read a cookie stream byte by byte).
    std::setvbuf(file, nullptr, _IOFBF, 4096);
    std::fclose(handle->f->stream);
    handle->f->stream = file;
}

} // namespace

[[noreturn]] void runJetReader(const std::string& path, int socket, int logFile, bool prefetch) {
    // The reader must not outlive the connection, nor write into the program's terminal.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, "velmora-reader");
    ::dup2(logFile, STDERR_FILENO);
    ::dup2(logFile, STDOUT_FILENO);
    // Hold none of the program's other files: a pipe end kept open here would keep its reader from seeing
    // the end of it.
    constexpr int ChannelFd = 3;
    if (socket != ChannelFd) {
        ::dup2(socket, ChannelFd);
        socket = ChannelFd;
    }
    ::close_range(ChannelFd + 1, ~0u, 0);
    // libmdb takes settings from the environment (MDBICONV, MDBPATH, MDBOPTS...): the text must be UTF-8, the
    // file the one named, and debugging output off, so the reader has no environment. It is swapped rather
    // than edited: unsetenv takes a lock that another thread of the program may have held at the fork.
    static char* noEnvironment[] = {nullptr};
    environ = noEnvironment;

    Channel channel(socket);
    LibmdbLog log;
    MdbHandle* handle = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (handle == nullptr) {
        const std::string complaint = log.lastLine();
        ReaderWire::Writer& out = channel.out();
        out.u8(ReaderWire::Failed);
        out.string("libmdb cannot open it as a Jet database" +
                   (complaint.empty() ? std::string() : " (libmdb: " + complaint + ")"));
        channel.flush();
        ::_exit(0);
    }
    usePageStream(handle, path);
    mdb_set_bind_size(handle, TextBindSize);
    mdb_set_boolean_fmt_numbers(handle);

    JetFile file(handle, channel, log);
    std::string error;
    if (!file.readCatalog(error)) {
        file.fail(error);
        ::_exit(0);
    }
    file.sendCatalog();
    if (prefetch) {
        for (std::uint32_t table = 0; table < file.tableCount(); ++table)
            file.scan(table);
    }

    for (;;) {
        switch (channel.u8()) {
        case ReaderWire::ScanTable:
            file.scan(channel.u32());
            break;
        case ReaderWire::FetchValues: {
            const std::uint32_t table = channel.u32();
            const std::uint32_t column = channel.u32();
            std::vector<std::uint32_t> locations(channel.u32());
            channel.read(locations.data(), locations.size() * sizeof(std::uint32_t));
            file.fetch(table, column, locations);
            break;
        }
        default:
            ::_exit(0);
        }
    }
}
