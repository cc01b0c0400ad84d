/*
 * Reads a database file and decodes its tables. JetFile hands out whole pages, either from an
 * in-memory vector or by reading them on demand into a page cache. readTableDef joins a
 * definition's page chain and parses columns, indexes and long-value maps. readUsageMap turns a
 * map row into page numbers, which forEachDataPage walks to list a table's rows; readValue decodes
 * one column of a row, following long values through readLongValue. readCatalog reads the catalog
 * table so findTable can map a name to its definition page. Damaged data raises FormatError, and
 * each message names the page and row involved.
 */
#include "Reader.h"

#include "Text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>
#include <unordered_map>

namespace jet4 {

namespace {

// These build the location prefix that each FormatError message starts with.
std::string pageName(std::uint32_t page) {
    return "page " + std::to_string(page);
}
std::string rowName(std::uint32_t page, unsigned row) {
    return "page " + std::to_string(page) + " row " + std::to_string(row);
}

} // namespace

// A file's pages, read when first asked for and kept. Reading pages rather than mapping the file keeps the
// memory to the pages a reader looks at (a mapping fills in whole runs of neighbouring pages), and a file cut
// short after it was opened fails a read instead of stopping the process.
// The pages live in runs of SlabPages, each one mapping made present at once: a reader that looks at pages
// spread over a large file would otherwise pay a fault for every page it keeps.
struct JetFile::PageCache {
    // Each mmap covers 64 pages. Slots are handed out in order and stay mapped until the cache is
    // destroyed, so the page pointers it returns remain valid while the cache lives.
    static constexpr std::size_t SlabPages = 64;
    struct SlabUnmap {
        void operator()(std::uint8_t* slab) const { ::munmap(slab, SlabPages * PageSize); }
    };

    // A read-only descriptor, closed by the destructor; -1 means none is held.
    int fd = -1;
    // A page found here is returned without another pread.
    std::unordered_map<std::uint32_t, const std::uint8_t*> pages;
    std::vector<std::unique_ptr<std::uint8_t, SlabUnmap>> slabs;
    // Starting at SlabPages makes the first freshPage call map a slab before it hands out a slot.
    std::size_t usedInLastSlab = SlabPages;

    ~PageCache() {
        if (fd >= 0)
            ::close(fd);
    }

    // Returns the next free page-sized slot. When the last slab is full it maps a new anonymous
    // slab with MAP_POPULATE so that slab's pages are present at once. A failed mapping is
    // reported as std::bad_alloc.
    std::uint8_t* freshPage() {
        if (usedInLastSlab == SlabPages) {
            void* slab = ::mmap(nullptr, SlabPages * PageSize, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (slab == MAP_FAILED)
                throw std::bad_alloc();
            slabs.emplace_back(static_cast<std::uint8_t*>(slab));
            usedInLastSlab = 0;
        }
        return slabs.back().get() + PageSize * usedInLastSlab++;
    }
};

// An in-memory file has no cache. page() returns pointers into the vector, which m_owner keeps
// alive.
JetFile::JetFile(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    m_data = owned->data();
    m_size = owned->size();
    m_owner = std::move(owned);
}

// Only opens and sizes the file; page() does all the reading.
JetFile JetFile::load(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    // The cache takes the descriptor before fstat, so its destructor closes it if fstat or the
    // regular-file check throws.
    auto cache = std::make_shared<PageCache>();
    cache->fd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("cannot open " + path.string() + ": not a regular file");
    JetFile file;
    // The size is fixed at open. A file that shrinks later is caught when pread returns 0 in
    // page().
    file.m_size = static_cast<std::size_t>(st.st_size);
    file.m_cache = std::move(cache);
    return file;
}

// Checks the page number against pageCount(). It then serves the page from memory, from the cache,
// or by reading it into a fresh slot.
const std::uint8_t* JetFile::page(std::uint32_t number) const {
    if (number >= pageCount())
        throw FormatError(pageName(number) + " is past the end of the file (" + std::to_string(pageCount()) +
                          " pages)");
    if (!m_cache)
        return m_data + static_cast<std::size_t>(number) * PageSize;
    if (const auto found = m_cache->pages.find(number); found != m_cache->pages.end())
        return found->second;
    std::uint8_t* bytes = m_cache->freshPage();
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so this loops until the page is full and retries
    // after EINTR.
    while (done < PageSize) {
        const ssize_t n = ::pread(m_cache->fd, bytes + done, PageSize - done,
                                  static_cast<off_t>(number) * PageSize + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means the file ended before the page was full. Decrementing usedInLastSlab gives
        // back the slot just taken from the last slab, so the next freshPage reuses it.
        if (n <= 0) {
            --m_cache->usedInLastSlab;
            throw FormatError(pageName(number) + " cannot be read: " +
                              (n < 0 ? std::strerror(errno) : "the file has become shorter"));
        }
        done += static_cast<std::size_t>(n);
    }
    // The page is recorded only after a complete read, so a failed page is read again on the next
    // call.
    m_cache->pages.emplace(number, bytes);
    return bytes;
}

// Rows are packed from the page's end downward, so row i ends where row i-1 starts and row 0 ends
// at PageSize. For example, offsets 0xF00 and 0xE80 give row 0 as 0xF00..PageSize and row 1 as
// 0xE80..0xF00. The flag bits are split off each raw offset.
std::vector<RowSpan> rowSpans(const std::uint8_t* p, std::uint32_t number) {
    std::size_t rows = get16(p + DataPage::RowCountAt);
    if (rows > MaxRowsPerPage)
        throw FormatError(pageName(number) + " counts " + std::to_string(rows) + " rows, more than the " +
                          std::to_string(MaxRowsPerPage) + " rows a page can hold");
    std::vector<RowSpan> spans;
    std::size_t end = PageSize;
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint16_t raw = get16(p + DataPage::RowOffsetsAt + 2 * i);
        RowSpan s;
        s.flags = raw & RowFlagMask;
        s.start = raw & RowOffsetMask;
        s.end = static_cast<std::uint16_t>(end);
        // A start must lie past the offset table, which grows with the row count, and not past the
        // previous row's start. This keeps spans from overlapping each other or the table.
        if (s.start < DataPage::RowOffsetsAt + 2 * rows || s.start > end)
            throw FormatError(rowName(number, static_cast<unsigned>(i)) + ": offset " +
                              std::to_string(s.start) + " is outside " +
                              std::to_string(DataPage::RowOffsetsAt + 2 * rows) + ".." + std::to_string(end));
        spans.push_back(s);
        end = s.start;
    }
    return spans;
}

// A linear search that returns the first match, or nullptr if none matches.
const ColumnInfo* TableDef::column(std::uint16_t number) const {
    for (const auto& c : columns)
        if (c.number == number)
            return &c;
    return nullptr;
}

const ColumnInfo* TableDef::column(const std::string& name) const {
    for (const auto& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// The first page is copied whole, and each continuation page from ContinuationDataAt on. The
// offsets below then run through one contiguous buffer.
TableDef readTableDef(const JetFile& file, std::uint32_t page) {
    TableDef t;
    t.page = page;
    const std::uint8_t* p = file.page(page);
    if (p[0] != static_cast<std::uint8_t>(PageType::TableDefinition))
        throw FormatError(pageName(page) + " is not a table definition page (type " + std::to_string(p[0]) +
                          ")");
    t.bytes.assign(p, p + PageSize);
    std::uint32_t next = get32(p + TableDefPage::NextPageAt);
    while (next) {
        // Rejects a page seen before, a link back to the first page, or a chain longer than 64
        // continuation pages.
        if (std::find(t.continuation.begin(), t.continuation.end(), next) != t.continuation.end() ||
            next == page || t.continuation.size() > 64)
            throw FormatError(pageName(page) + ": the table definition's page chain loops");
        const std::uint8_t* c = file.page(next);
        if (c[0] != static_cast<std::uint8_t>(PageType::TableDefinition))
            throw FormatError(pageName(next) + ": continuation of the table definition on " + pageName(page) +
                              " is not a table definition page");
        t.continuation.push_back(next);
        t.bytes.insert(t.bytes.end(), c + TableDefPage::ContinuationDataAt, c + PageSize);
        next = get32(c + TableDefPage::NextPageAt);
    }
    const std::vector<std::uint8_t>& b = t.bytes;
    auto need = [&](std::size_t at, std::size_t n, const char* what) {
        if (at + n > b.size())
            throw FormatError(pageName(page) + ": the table definition ends inside " + what);
    };
    namespace Tdef = TableDefPage;
    t.length = get32(&b[Tdef::LengthAt]);
    t.rowCount = get32(&b[Tdef::RowCountAt]);
    t.autoNumber = get32(&b[Tdef::AutoNumberAt]);
    t.tableType = b[Tdef::TableTypeAt];
    t.maxColumns = get16(&b[Tdef::MaxColumnsAt]);
    t.varColumns = get16(&b[Tdef::VariableColumnsAt]);
    t.columnCount = get16(&b[Tdef::ColumnCountAt]);
    t.logicalCount = get32(&b[Tdef::LogicalIndexCountAt]);
    t.realCount = get32(&b[Tdef::RealIndexCountAt]);
    t.ownedMap = get32(&b[Tdef::OwnedMapAt]);
    t.freeMap = get32(&b[Tdef::FreeMapAt]);
    // Counts above 1000 are rejected before they size any need check or loop below.
    if (t.realCount > 1000 || t.logicalCount > 1000)
        throw FormatError(pageName(page) + ": implausible index counts " + std::to_string(t.realCount) + "/" +
                          std::to_string(t.logicalCount));

    // After the header come the index row counts, the column descriptors, the column names, the
    // real and then logical index blocks, the index names, and the long-value map list. Each
    // section's position depends on the counts and name lengths before it, so they must be read in
    // this order.
    std::size_t pos = Tdef::HeaderSize;
    need(pos, Tdef::RowCountBlockSize * t.realCount, "the index row counts");
    std::vector<std::uint32_t> realRows;
    for (std::uint32_t i = 0; i < t.realCount; ++i, pos += Tdef::RowCountBlockSize)
        realRows.push_back(get32(&b[pos + Tdef::RowCountBlockRowsAt]));
    namespace Col = ColumnDescriptor;
    need(pos, Col::Size * static_cast<std::size_t>(t.columnCount), "the column descriptors");
    for (std::uint16_t i = 0; i < t.columnCount; ++i, pos += Col::Size) {
        ColumnInfo c;
        c.type = static_cast<ColumnType>(b[pos + Col::TypeAt]);
        c.number = get16(&b[pos + Col::NumberAt]);
        c.varIndex = get16(&b[pos + Col::VariableIndexAt]);
        c.position = get16(&b[pos + Col::PositionAt]);
        c.sortLcid = get16(&b[pos + Col::SortLcidAt]);
        c.flags = b[pos + Col::FlagsAt];
        c.compressed = b[pos + Col::CompressionAt] & Col::Compressed;
        c.fixedOffset = get16(&b[pos + Col::FixedOffsetAt]);
        c.length = get16(&b[pos + Col::LengthAt]);
        t.columns.push_back(c);
    }
    // Reads a u16 byte length followed by that many stored bytes, converts them with textToUtf8
    // and advances pos past them.
    auto readName = [&](const char* what) {
        need(pos, 2, what);
        std::size_t n = get16(&b[pos]);
        pos += 2;
        need(pos, n, what);
        std::string bytes(reinterpret_cast<const char*>(&b[pos]), n);
        pos += n;
        return textToUtf8(bytes);
    };
    for (auto& c : t.columns)
        c.name = readName("the column names");
    namespace Real = RealIndexBlock;
    need(pos, Real::Size * static_cast<std::size_t>(t.realCount), "the index definitions");
    for (std::uint32_t i = 0; i < t.realCount; ++i, pos += Real::Size) {
        RealIndexInfo r;
        // Slots holding NoColumn are skipped, so r.columns keeps only the used slots, in slot
        // order, each with its order byte as a flag.
        for (std::size_t k = 0; k < Real::MaxColumns; ++k) {
            const std::size_t slot = pos + Real::ColumnsAt + Real::ColumnSlotSize * k;
            std::uint16_t col = get16(&b[slot]);
            if (col != Real::NoColumn)
                r.columns.push_back({col, b[slot + Real::ColumnOrderAt] != 0});
        }
        r.usageMap = get32(&b[pos + Real::UsageMapAt]);
        r.root = get32(&b[pos + Real::RootAt]);
        r.flags = b[pos + Real::FlagsAt];
        // realRows was read in the same index order, so entry i pairs with index i.
        r.rowCountField = realRows[i];
        t.realIndexes.push_back(r);
    }
    namespace Logical = LogicalIndexBlock;
    need(pos, Logical::Size * static_cast<std::size_t>(t.logicalCount), "the logical index definitions");
    for (std::uint32_t i = 0; i < t.logicalCount; ++i, pos += Logical::Size) {
        LogicalIndexInfo l;
        l.number = get32(&b[pos + Logical::NumberAt]);
        l.realIndex = get32(&b[pos + Logical::RealIndexAt]);
        l.relationshipType = b[pos + Logical::RelationshipTypeAt];
        l.kind = b[pos + Logical::KindAt];
        t.logicalIndexes.push_back(l);
    }
    for (auto& l : t.logicalIndexes)
        l.name = readName("the index names");
    for (;;) {
        need(pos, 2, "the long-value map list");
        std::uint16_t col = get16(&b[pos]);
        if (col == Tdef::ListEnd) {
            pos += 2;
            // parsedLength is the offset just past the ListEnd marker, where parsing stopped.
            t.parsedLength = pos;
            break;
        }
        need(pos, Tdef::LongValueMapSize, "the long-value map list");
        t.longValueMaps.push_back(
            {col, get32(&b[pos + Tdef::LongValueMapOwnedAt]), get32(&b[pos + Tdef::LongValueMapFreeAt])});
        pos += Tdef::LongValueMapSize;
    }
    return t;
}

// Splits pgRow into a page and a row number. The row's first byte selects the map type, and the
// result lists the page numbers the map marks.
std::vector<std::uint32_t> readUsageMap(const JetFile& file, std::uint32_t pgRow) {
    std::uint32_t pageNumber = pgRowPage(pgRow);
    unsigned rowNumber = pgRowRow(pgRow);
    const std::uint8_t* p = file.page(pageNumber);
    if (p[0] != static_cast<std::uint8_t>(PageType::Data))
        throw FormatError("usage map " + rowName(pageNumber, rowNumber) + ": not a data page");
    auto spans = rowSpans(p, pageNumber);
    if (rowNumber >= spans.size())
        throw FormatError("usage map " + rowName(pageNumber, rowNumber) + ": the page has only " +
                          std::to_string(spans.size()) + " rows");
    const RowSpan& s = spans[rowNumber];
    const std::uint8_t* row = p + s.start;
    std::size_t size = s.end - s.start;
    if (size < 1)
        throw FormatError("usage map " + rowName(pageNumber, rowNumber) + ": empty row");
    std::vector<std::uint32_t> pages;
    // Type 0 is a u32 start page followed by a bitmap in which bit n marks page start + n. For
    // example, start 100 with a first bitmap byte of 0x05 gives pages 100 and 102.
    if (row[0] == 0x00) {
        if (size < 5)
            throw FormatError("usage map " + rowName(pageNumber, rowNumber) + ": a type-0 map needs 5 bytes");
        std::uint32_t start = get32(row + 1);
        for (std::size_t bit = 0; bit < (size - 5) * 8; ++bit)
            if (row[5 + bit / 8] & (1 << (bit % 8)))
                pages.push_back(start + static_cast<std::uint32_t>(bit));
    } else if (row[0] == 0x01) {
        // Type 1 lists u32 bitmap page numbers. Each bitmap page covers bitsPerPage pages after
        // its 4-byte header, so bit b of entry j marks page j * bitsPerPage + b. A zero entry is
        // skipped but still takes its place j.
        const std::size_t bitsPerPage = (PageSize - 4) * 8;
        // The condition admits only whole 4-byte entries inside the row.
        for (std::size_t j = 0; 1 + 4 * (j + 1) <= size; ++j) {
            std::uint32_t bitmapPage = get32(row + 1 + 4 * j);
            if (!bitmapPage)
                continue;
            const std::uint8_t* m = file.page(bitmapPage);
            if (m[0] != static_cast<std::uint8_t>(PageType::UsageBitmap))
                throw FormatError("usage map " + rowName(pageNumber, rowNumber) + ": " +
                                  pageName(bitmapPage) + " is not a usage bitmap page");
            for (std::size_t bit = 0; bit < bitsPerPage; ++bit)
                if (m[4 + bit / 8] & (1 << (bit % 8)))
                    pages.push_back(static_cast<std::uint32_t>(j * bitsPerPage + bit));
        }
    } else {
        throw FormatError("usage map " + rowName(pageNumber, rowNumber) + ": unknown map type " +
                          std::to_string(row[0]));
    }
    return pages;
}

// The slot header holds a 24-bit length, a type byte and a 32-bit pgRow pointer. Inline data
// follows the header, a single-row value is one row elsewhere, and a chained value spans linked
// rows. Each case checks the bytes found against the length field.
std::string readLongValue(const JetFile& file, const std::uint8_t* slot, std::size_t slotSize) {
    if (slotSize < LongValue::HeaderSize)
        throw FormatError("long value header of " + std::to_string(slotSize) + " bytes, expected " +
                          std::to_string(LongValue::HeaderSize));
    std::uint32_t length = get24(slot);
    std::uint8_t type = slot[3];
    std::uint32_t pointer = get32(slot + 4);
    // The target must be a data page whose owner field holds the LongValueOwner marker, not a
    // table's page number.
    auto lvalRow = [&](std::uint32_t pgRow, const char* role) {
        std::uint32_t pageNumber = pgRowPage(pgRow);
        unsigned rowNumber = pgRowRow(pgRow);
        const std::uint8_t* p = file.page(pageNumber);
        if (p[0] != static_cast<std::uint8_t>(PageType::Data) ||
            !std::equal(DataPage::LongValueOwner.begin(), DataPage::LongValueOwner.end(),
                        p + DataPage::OwnerAt))
            throw FormatError(std::string(role) + " " + rowName(pageNumber, rowNumber) +
                              " is not on an LVAL page");
        auto spans = rowSpans(p, pageNumber);
        if (rowNumber >= spans.size())
            throw FormatError(std::string(role) + " " + rowName(pageNumber, rowNumber) + " does not exist");
        const RowSpan& s = spans[rowNumber];
        return std::string(reinterpret_cast<const char*>(p + s.start), s.end - s.start);
    };
    switch (type) {
    case LongValue::Inline:
        // slotSize was checked to be at least HeaderSize above, so this subtraction cannot wrap.
        if (slotSize - LongValue::HeaderSize != length)
            throw FormatError("inline long value: length field " + std::to_string(length) + " but " +
                              std::to_string(slotSize - LongValue::HeaderSize) + " bytes in the row");
        return std::string(reinterpret_cast<const char*>(slot + LongValue::HeaderSize), length);
    case LongValue::SingleRow: {
        std::string data = lvalRow(pointer, "long value");
        if (data.size() != length)
            throw FormatError("long value " + rowName(pgRowPage(pointer), pgRowRow(pointer)) +
                              ": length field " + std::to_string(length) + " but the row holds " +
                              std::to_string(data.size()) + " bytes");
        return data;
    }
    case LongValue::Chain: {
        std::string data;
        std::uint32_t at = pointer;
        std::set<std::uint32_t> visited; // a chain that comes back to a row would be read again and again
        while (at) {
            // This cap bounds the work even when every row in the chain is distinct.
            if (visited.size() >= 4096)
                throw FormatError("long value chain longer than 4096 rows");
            if (!visited.insert(at).second)
                throw FormatError("long value chain " + rowName(pgRowPage(at), pgRowRow(at)) +
                                  " comes back to a row it has passed");
            std::string part = lvalRow(at, "long value chain");
            if (part.size() < 4)
                throw FormatError("long value chain " + rowName(pgRowPage(at), pgRowRow(at)) +
                                  " is shorter than its link");
            // Each chain row starts with a 4-byte link to the next row and holds data after it.
            // Only the data is appended, and a link of 0 ends the loop.
            data.append(part, 4);
            // This is checked after each row, so an over-long chain stops as soon as it passes the
            // length.
            if (data.size() > length)
                throw FormatError("long value chain " + rowName(pgRowPage(at), pgRowRow(at)) +
                                  " runs past the length field " + std::to_string(length));
            at = get32(reinterpret_cast<const std::uint8_t*>(part.data()));
        }
        if (data.size() != length)
            throw FormatError("long value chain holds " + std::to_string(data.size()) +
                              " bytes, the length field says " + std::to_string(length));
        return data;
    }
    default:
        throw FormatError("long value of unknown type " + std::to_string(type));
    }
}

namespace {

// The variable-column offsets of a row: [.. data .. eod][offset n-1]..[offset 0][count][null mask]. Returns
// the bytes of slot `index`, or {nullptr, 0} when the row has fewer slots; every offset is checked, whichever
// slot is asked for, so that a damaged table is found on any read of the row.
std::pair<const std::uint8_t*, std::size_t> readVarSlot(const RowView& r, std::size_t maskBytes,
                                                        std::size_t index) {
    // The minimum row is the 2-byte column count, the end-of-data offset, the 2-byte slot count
    // and the null mask.
    if (r.size < 2 + maskBytes + 2)
        throw FormatError(rowName(r.page, r.row) + ": row too short for its variable-column table");
    const std::size_t countAt = r.size - maskBytes - 2;
    const std::size_t count = get16(r.bytes + countAt);
    // count + 1 offsets of 2 bytes each, the last being end-of-data, must fit before countAt.
    if (countAt < 2 * (count + 1))
        throw FormatError(rowName(r.page, r.row) + ": " + std::to_string(count) +
                          " variable columns do not fit the row");
    // For example, with count 2 the offsets sit at countAt-2 for slot 0, countAt-4 for slot 1 and
    // countAt-6 for end-of-data. tableStart is countAt-6, and slot 1 runs from offset(1) to
    // offset(2).
    const std::size_t tableStart = countAt - 2 * (count + 1);
    const auto offset = [&](std::size_t k) {
        return get16(r.bytes + countAt - 2 - 2 * k);
    }; // k == count: eod
    std::pair<const std::uint8_t*, std::size_t> slot{nullptr, 0};
    for (std::size_t k = 0; k <= count; ++k) {
        const std::size_t at = offset(k);
        // Offsets must not decrease and must not reach into the offset table itself.
        if (at > tableStart || (k > 0 && at < offset(k - 1)))
            throw FormatError(rowName(r.page, r.row) + ": variable-column offset " + std::to_string(at) +
                              " is out of order or past the data");
        // The slot is taken when k reaches the offset after it, but the loop continues to check
        // the remaining offsets.
        if (k == index + 1)
            slot = {r.bytes + offset(index), at - offset(index)};
    }
    return slot;
}

} // namespace

// The mask size comes from the row's leading column count, rounded up to whole bytes; for example,
// 10 columns need 2 bytes.
std::pair<const std::uint8_t*, std::size_t> variableSlot(const ColumnInfo& c, const RowView& r) {
    if (r.size < 2)
        throw FormatError(rowName(r.page, r.row) + ": row too short");
    return readVarSlot(r, (get16(r.bytes) + 7) / 8, c.varIndex);
}

Value readValue(const JetFile& file, const TableDef& table, const ColumnInfo& c, const RowView& r) {
    if (r.size < 2)
        throw FormatError(rowName(r.page, r.row) + ": row too short");
    std::size_t columns = get16(r.bytes);
    std::size_t maskBytes = (columns + 7) / 8;
    if (r.size < 2 + maskBytes)
        throw FormatError(rowName(r.page, r.row) + ": row too short for its null mask");
    const std::uint8_t* mask = r.bytes + r.size - maskBytes;
    // The null mask sits at the row's end with one bit per column number; column 10 is byte 1, bit
    // 2. A column number at or past the row's count reads as absent.
    bool present = c.number < columns && (mask[c.number / 8] & (1 << (c.number % 8)));
    // A boolean lives only in its mask bit, so an absent bit reads as false rather than null.
    if (c.type == ColumnType::Boolean)
        return std::int64_t(present ? 1 : 0);
    if (!present)
        return std::monostate{};

    const std::uint8_t* data;
    std::size_t size;
    if (c.isFixed()) {
        // A fixedValueSize of 0 means the type's width comes from the column's length.
        const std::size_t need = fixedValueSize(c.type) ? fixedValueSize(c.type) : c.length;
        // Fixed data starts after the 2-byte column count and must end before the null mask.
        if (2 + c.fixedOffset + need > r.size - maskBytes)
            throw FormatError(rowName(r.page, r.row) + ", column " + c.name + ": fixed value past the row");
        data = r.bytes + 2 + c.fixedOffset;
        size = need;
    } else {
        if (table.varColumns == 0)
            throw FormatError(rowName(r.page, r.row) + ", column " + c.name +
                              ": variable column in a table without any");
        std::tie(data, size) = variableSlot(c, r);
        // No slot for this column in the row reads as null.
        if (!data)
            return std::monostate{};
    }
    switch (c.type) {
    case ColumnType::Byte:
        return std::int64_t(data[0]);
    case ColumnType::Int16:
        // Each break leads to the "shorter than its type" error after the switch.
        if (size < 2)
            break;
        return std::int64_t(static_cast<std::int16_t>(get16(data)));
    case ColumnType::Long:
        if (size < 4)
            break;
        return std::int64_t(static_cast<std::int32_t>(get32(data)));
    case ColumnType::DateTime:
        if (size < 8)
            break;
        return getDouble(data);
    case ColumnType::Text:
        return textToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    case ColumnType::Memo: {
        std::string stored;
        // The long-value error is rethrown with the row and column in front of it.
        try {
            stored = readLongValue(file, data, size);
        } catch (const FormatError& e) {
            throw FormatError(rowName(r.page, r.row) + ", column " + c.name + ": " + e.what());
        }
        return textToUtf8(stored);
    }
    case ColumnType::Ole:
        try {
            return Binary{readLongValue(file, data, size)};
        } catch (const FormatError& e) {
            throw FormatError(rowName(r.page, r.row) + ", column " + c.name + ": " + e.what());
        }
    default:
        // Any other type is returned as its raw stored bytes.
        return Binary{std::string(reinterpret_cast<const char*>(data), size)};
    }
    throw FormatError(rowName(r.page, r.row) + ", column " + c.name + ": value shorter than its type");
}

namespace {

// A page of the table's owned map, which must be a data page of that table.
const std::uint8_t* ownedDataPage(const JetFile& file, const TableDef& table, std::uint32_t pageNumber) {
    // The page's owner field must equal the table's definition page number.
    const std::uint8_t* p = file.page(pageNumber);
    if (p[0] != static_cast<std::uint8_t>(PageType::Data) || get32(p + DataPage::OwnerAt) != table.page)
        throw FormatError(pageName(pageNumber) + " is in the owned map of the table on " +
                          pageName(table.page) + " but does not belong to it");
    return p;
}

// Calls `take(page, number, spans)` for each data page of the table, in the order of its owned map.
template <typename Take> void forEachDataPage(const JetFile& file, const TableDef& table, Take take) {
    // The owned map, read through readUsageMap, supplies the page numbers in its bit order.
    for (std::uint32_t pageNumber : readUsageMap(file, table.ownedMap)) {
        const std::uint8_t* p = ownedDataPage(file, table, pageNumber);
        take(p, pageNumber, rowSpans(p, pageNumber));
    }
}

} // namespace

// Deleted and flagged-out spans are left out. Each RowView points into page memory that the
// JetFile holds.
std::vector<RowView> tableRows(const JetFile& file, const TableDef& table) {
    std::vector<RowView> rows;
    forEachDataPage(file, table, [&](const std::uint8_t* p, std::uint32_t pageNumber, const auto& spans) {
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (spans[i].live())
                rows.push_back({p + spans[i].start, static_cast<std::size_t>(spans[i].end - spans[i].start),
                                pageNumber, static_cast<unsigned>(i)});
    });
    return rows;
}

// Returns the pgRow of each row, in the same order as tableRows, for later lookup with rowAt.
std::vector<std::uint32_t> tableRowLocations(const JetFile& file, const TableDef& table) {
    std::vector<std::uint32_t> rows;
    // The definition's row count, as far as the file's pages can hold it: a damaged count reserves no more.
    rows.reserve(std::min<std::size_t>(table.rowCount, std::size_t{file.pageCount()} * MaxRowsPerPage));
    forEachDataPage(file, table, [&](const std::uint8_t*, std::uint32_t pageNumber, const auto& spans) {
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (spans[i].live())
                rows.push_back(pgRow(pageNumber, static_cast<unsigned>(i)));
    });
    return rows;
}

// Rebuilds only the requested row's span instead of splitting the whole page with rowSpans.
RowView rowAt(const JetFile& file, const TableDef& table, std::uint32_t location) {
    const std::uint32_t pageNumber = pgRowPage(location);
    const unsigned row = pgRowRow(location);
    const std::uint8_t* p = ownedDataPage(file, table, pageNumber);
    // One row's span, checked as rowSpans checks every row's.
    const std::size_t rows = get16(p + DataPage::RowCountAt);
    const auto offset = [&](std::size_t i) { return get16(p + DataPage::RowOffsetsAt + 2 * i); };
    RowSpan span;
    // A row's end is the previous row's masked start, and row 0 ends at PageSize.
    if (rows <= MaxRowsPerPage && row < rows) {
        span.flags = offset(row) & RowFlagMask;
        span.start = offset(row) & RowOffsetMask;
        span.end = static_cast<std::uint16_t>(row == 0 ? PageSize : offset(row - 1) & RowOffsetMask);
    }
    // When the row is out of range the span keeps its defaults, and the row >= rows test rejects
    // it whatever those defaults are.
    if (!span.live() || span.start < DataPage::RowOffsetsAt + 2 * rows || span.start > span.end ||
        row >= rows)
        throw FormatError(rowName(pageNumber, row) + " is not a live row of the table");
    return {p + span.start, static_cast<std::size_t>(span.end - span.start), pageNumber, row};
}

std::vector<CatalogEntry> readCatalog(const JetFile& file) {
    // The catalog is an ordinary table at CatalogPage, and its columns are found by name.
    TableDef t = readTableDef(file, CatalogPage);
    const ColumnInfo* id = t.column(std::string("Id"));
    const ColumnInfo* parent = t.column(std::string("ParentId"));
    const ColumnInfo* name = t.column(std::string("Name"));
    const ColumnInfo* type = t.column(std::string("Type"));
    const ColumnInfo* flags = t.column(std::string("Flags"));
    if (!id || !parent || !name || !type || !flags)
        throw FormatError("page 2: MSysObjects lacks one of Id, ParentId, Name, Type, Flags");
    std::vector<CatalogEntry> out;
    // Anything but an integer, such as a null, counts as 0.
    auto integer = [](const Value& v) {
        return std::holds_alternative<std::int64_t>(v) ? std::get<std::int64_t>(v) : 0;
    };
    for (const RowView& r : tableRows(file, t)) {
        CatalogEntry e;
        e.id = integer(readValue(file, t, *id, r));
        e.parentId = integer(readValue(file, t, *parent, r));
        Value n = readValue(file, t, *name, r);
        // A null or non-text name becomes the empty string.
        e.name = std::holds_alternative<std::string>(n) ? std::get<std::string>(n) : std::string();
        e.type = integer(readValue(file, t, *type, r));
        e.flags = integer(readValue(file, t, *flags, r));
        e.row = r;
        out.push_back(std::move(e));
    }
    return out;
}

bool isTableEntry(const CatalogEntry& entry) {
    // Only the masked bits of the type decide whether an entry is a table.
    return (entry.type & CatalogTypeMask) == CatalogTypeTable;
}

std::uint32_t tableDefinitionPage(const CatalogEntry& entry) {
    // The masked bits of the id are the page of the table's definition.
    return static_cast<std::uint32_t>(entry.id) & CatalogIdPageMask;
}

// Returns the first table entry whose name matches exactly, compared byte by byte on UTF-8, so
// case matters.
std::optional<std::uint32_t> findTable(const std::vector<CatalogEntry>& catalog, std::string_view name) {
    for (const CatalogEntry& entry : catalog)
        if (isTableEntry(entry) && entry.name == name)
            return tableDefinitionPage(entry);
    return std::nullopt;
}

} // namespace jet4
