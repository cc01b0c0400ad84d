/*
 * Builds a complete Jet 4 database from table schemas and row sources and sends it page by page to
 * a PageSink. DatabaseBuilder::run validates each schema and lays out its rows. It streams every
 * table's rows into data and long-value pages while collecting index entries, then builds each
 * index's B-tree from the sorted entries. Usage maps, the free-page map on page 1, the
 * table-definition pages and finally the header on page 0 follow. A single PageAllocator hands out
 * every page number after the table-definition pages, so later steps can record the page and row
 * references that earlier steps produced.
 */
#include "Writer.h"

#include "Header.h"
#include "Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jet4 {

// Grows the buffer just enough to hold this page, so pages may arrive in any order; pages not yet
// written stay zero-filled and a repeated number overwrites. Example: page 3 needs (3 + 1) *
// PageSize bytes.
void MemoryPageSink::writePage(std::uint32_t pageNumber, const Page& page) {
    std::size_t end = (static_cast<std::size_t>(pageNumber) + 1) * PageSize;
    if (bytes.size() < end)
        bytes.resize(end);
    std::memcpy(bytes.data() + static_cast<std::size_t>(pageNumber) * PageSize, page.data(), PageSize);
}

namespace {

// The offset of the first 2-byte row offset, which follows the fixed part of a data page's header.
constexpr std::size_t DataPageHeader = DataPage::RowOffsetsAt; // type, free space, owner, 0, row count
// Bytes on an index page available to entries, from where the first entry starts to the page end.
constexpr std::size_t IndexSpace = PageSize - IndexPage::EntriesAt;
constexpr std::size_t MemoInlineMax = 64;      // longest long value kept inside the row
constexpr std::size_t LvalSingleRowMax = 4076; // longest long value kept in one LVAL row
constexpr std::size_t LvalChunkMax = 4072;     // data bytes per LVAL row of a chain (plus 4-byte link)
constexpr std::size_t MapBitmapBytes = 64;     // type-0 table maps: 512 pages
// Four bytes less than a page because a bitmap page's first 4 bytes are its header; its bits start
// at byte 4.
constexpr std::size_t MapPageBits = (PageSize - 4) * 8; // pages covered by one type-05 bitmap page

// Returns rather than throws, so call sites read `throw failure(...)`.
std::runtime_error failure(const std::string& message) {
    return std::runtime_error(message);
}

// Column placement inside a row, derived from the schema.
struct Layout {
    std::vector<std::uint16_t> fixedOffset; // fixed columns: offset in the fixed area
    std::vector<std::uint16_t> varIndex; // variable columns: slot; fixed ones: variable columns before them
    std::size_t fixedBytes = 0;
    std::size_t varCount = 0;
};

// Walks columns in schema order. Fixed columns get consecutive offsets of fixedValueSize bytes,
// and variable columns get consecutive slots. Example: Long, Text, Int16, Memo gives Text slot 0
// and Memo slot 1. Long gets offset 0 and Int16 gets offset fixedValueSize(Long), and their
// varIndex values are 0 and 1, the variable columns seen before each.
Layout layOut(const TableSchema& t) {
    Layout l;
    l.fixedOffset.resize(t.columns.size());
    l.varIndex.resize(t.columns.size());
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        if (c.isFixed()) {
            l.fixedOffset[i] = static_cast<std::uint16_t>(l.fixedBytes);
            l.fixedBytes += fixedValueSize(c.type);
            l.varIndex[i] = static_cast<std::uint16_t>(l.varCount);
        } else {
            l.varIndex[i] = static_cast<std::uint16_t>(l.varCount++);
        }
    }
    return l;
}

// Checks only structure: 1 to 255 columns, a fixed flag that matches the type, and index column
// counts and references. It does not look for duplicate names.
void validateSchema(const TableSchema& t) {
    if (t.columns.empty() || t.columns.size() > 255)
        throw failure("table " + t.name + ": a table needs 1 to 255 columns");
    for (const Column& c : t.columns) {
        // Boolean counts as fixed even when fixedValueSize gives it no bytes, because its value
        // lives in the row's null mask.
        bool fixedType = fixedValueSize(c.type) > 0 || c.type == ColumnType::Boolean;
        if (fixedType != c.isFixed())
            throw failure("table " + t.name + ", column " + c.name +
                          ": the fixed flag does not match the type");
    }
    for (const Index& ix : t.indexes) {
        if (ix.columns.empty() || ix.columns.size() > RealIndexBlock::MaxColumns)
            throw failure("table " + t.name + ", index " + ix.name + ": an index has 1 to " +
                          std::to_string(RealIndexBlock::MaxColumns) + " columns");
        for (auto col : ix.columns)
            if (col >= t.columns.size())
                throw failure("table " + t.name + ", index " + ix.name + ": no such column");
    }
}

// Stored as FF FE, a text starting with U+FEFF would be read back as a compressed text.
void refuseLeadingBom(std::u16string_view text) {
    if (!text.empty() && text.front() == 0xFEFF)
        throw failure("the text starts with U+FEFF, which readers take for the mark of a compressed text");
}

// writeIndexPage also calls this, so index pages get their free space at DataPage::FreeSpaceAt as
// well.
void putFreeSpace(Page& page, std::size_t freeBytes) {
    put16(page.data() + DataPage::FreeSpaceAt, static_cast<unsigned>(freeBytes));
}

// Rows packed downward from the end of a data page (type 01): row 0 ends at the page end, row i ends where
// row i-1 starts. Used for table data, long values and usage maps alike.
class RowPage {
public:
    // A new page is zeroed and records its type, owner and a free space of everything after the
    // header.
    RowPage(std::uint32_t number, std::uint32_t owner) : m_number(number) {
        m_page.fill(0);
        m_page[0] = static_cast<std::uint8_t>(PageType::Data);
        m_page[1] = 0x01;
        put32(m_page.data() + DataPage::OwnerAt, owner);
        putFreeSpace(m_page, PageSize - DataPageHeader);
    }
    std::uint32_t number() const { return m_number; }
    std::size_t rows() const { return m_rows; }
    // Each row costs its bytes plus a 2-byte offset entry in the header table.
    std::size_t freeSpace() const { return PageSize - DataPageHeader - 2 * m_rows - m_used; }
    // The extra 2 bytes are the new row's offset entry. Example: with 100 bytes free, a 98-byte
    // row fits and a 99-byte row does not. add does not check this, so callers must ask first.
    bool fits(std::size_t length) const { return m_rows < MaxRowsPerPage && freeSpace() >= length + 2; }

    // Reserves `length` bytes for the next row; returns the row's number and where its bytes go.
    std::pair<unsigned, std::uint8_t*> add(std::size_t length) {
        // Rows grow downward. Example: a first row of 50 bytes starts at PageSize - 50, and a
        // following 30-byte row starts at PageSize - 80.
        std::size_t start = PageSize - m_used - length;
        // Row i's offset entry sits at DataPageHeader + 2 * i and holds the row's start within the
        // page.
        put16(m_page.data() + DataPageHeader + 2 * m_rows, static_cast<unsigned>(start));
        m_used += length;
        unsigned row = static_cast<unsigned>(m_rows++);
        // Row count and free space are updated on every add, so the page is complete whenever it
        // is written.
        put16(m_page.data() + DataPage::RowCountAt, static_cast<unsigned>(m_rows));
        putFreeSpace(m_page, freeSpace());
        return {row, m_page.data() + start};
    }
    const Page& page() const { return m_page; }

private:
    Page m_page;
    std::uint32_t m_number;
    std::size_t m_rows = 0;
    std::size_t m_used = 0;
};

// Numbers only grow and are never reused, so allocation order is page order in the file.
class PageAllocator {
public:
    explicit PageAllocator(std::uint32_t first) : m_next(first) {}
    std::uint32_t allocate() { return m_next++; }
    // One past the last allocated page, which run reports as the page count.
    std::uint32_t next() const { return m_next; }

private:
    std::uint32_t m_next;
};

// hasFreeSpace starts true and is settled when the page is finished; it decides whether the page
// goes into a free-space map.
struct PageUse {
    std::uint32_t page;
    bool hasFreeSpace;
};

// A stream of pages of one kind (a table's data, or one column's long values). Full pages go to the sink;
// pages that hold part of an unfinished long-value chain wait until the chain is complete.
class RowPageStream {
public:
    // `owner` is written into every page of the stream: the table-definition page for table data,
    // lvalOwner() for long values.
    RowPageStream(PageAllocator& alloc, PageSink& sink, std::uint32_t owner)
        : m_alloc(alloc), m_sink(sink), m_owner(owner) {}

    // `bytes` points into a page held by the stream and stays valid until the next flushWaiting or
    // close, which write and free the waiting pages. Callers must fill a slot before flushing.
    struct Slot {
        std::uint32_t pgRow;
        std::uint8_t* bytes;
    };
    // A full page is parked in m_waiting rather than written, because the caller may still hold
    // Slots into it. writeLongValue reserves a whole chain before filling any link.
    Slot reserve(std::size_t length) {
        if (!m_current || !m_current->fits(length)) {
            if (m_current)
                m_waiting.push_back(std::move(m_current));
            // Page numbers come from the shared allocator, so one table's data pages can
            // interleave with its long-value pages.
            m_current = std::make_unique<RowPage>(m_alloc.allocate(), m_owner);
            m_pages.push_back({m_current->number(), true});
        }
        auto [row, bytes] = m_current->add(length);
        return {pgRow(m_current->number(), row), bytes};
    }
    // Sends every finished page to the sink; the current page stays open.
    void flushWaiting() {
        // Writing a waiting page also destroys it, which is why callers flush only after copying
        // into their slots.
        for (auto& p : m_waiting)
            finish(*p);
        m_waiting.clear();
    }
    void close() {
        // After close the stream has no open page, and its pages() list is final.
        flushWaiting();
        if (m_current)
            finish(*m_current);
        m_current.reset();
    }
    const std::vector<PageUse>& pages() const { return m_pages; }

private:
    // Records whether the page has any room left, for the free-space maps, then hands it to the
    // sink.
    void finish(const RowPage& p) {
        // Pages finish in about the order they were opened: look from the end.
        for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it)
            if (it->page == p.number()) {
                // Even one free byte counts as free space.
                it->hasFreeSpace = p.freeSpace() > 0;
                break;
            }
        m_sink.writePage(p.number(), p.page());
    }

    PageAllocator& m_alloc;
    PageSink& m_sink;
    std::uint32_t m_owner;
    std::unique_ptr<RowPage> m_current;
    std::vector<std::unique_ptr<RowPage>> m_waiting;
    std::vector<PageUse> m_pages;
};

std::uint32_t lvalOwner() {
    // Long-value pages are owned by this fixed value from DataPage::LongValueOwner, not by a
    // table-definition page.
    return get32(DataPage::LongValueOwner.data());
}

// One index entry: the key, then the row pointer as a 3-byte big-endian page and a 1-byte row.
void appendRowPointer(std::string& entry, std::uint32_t pageNumber, unsigned row) {
    // The page is truncated to 24 bits and the row to 8 bits. Example: page 0x012345, row 7 gives
    // 01 23 45 07. Most significant bytes go first, so entries with equal keys sort by page and
    // then row.
    entry += static_cast<char>((pageNumber >> 16) & 0xFF);
    entry += static_cast<char>((pageNumber >> 8) & 0xFF);
    entry += static_cast<char>(pageNumber & 0xFF);
    entry += static_cast<char>(row & 0xFF);
}

// The part of an index entry for one ascending column (indexKeyPart).
void appendKey(std::string& key, const Column& c, const Value& v) {
    // Always ascending; the real index blocks below mark every column ascending to match.
    std::optional<std::string> part = indexKeyPart(c.type, c.sortLcid, v, true);
    if (!part)
        throw failure("column " + c.name +
                      (c.type == ColumnType::Text
                           ? ": indexes on text are supported in the General sort order only"
                           : ": indexes on this column type are not supported"));
    key += *part;
}

struct IndexTree {
    std::uint32_t root = 0;
    // Every page of the tree, leaves first and then each level of nodes, for the index's usage
    // map.
    std::vector<std::uint32_t> pages;
};

struct TableState {
    const TableSchema* schema = nullptr;
    Layout layout;
    std::uint32_t tdefPage = 0;
    std::uint64_t rowCount = 0;
    // Greatest value stored in an AutoLong column; it stays empty when none was stored, and the
    // table definition then records 0.
    std::optional<std::int64_t> lastAutoNumber;
    std::vector<PageUse> dataPages;
    std::map<std::uint16_t, std::vector<PageUse>> lvalPages; // per long-value column
    // Filled per row, sorted and then emptied by writeIndexes.
    std::vector<std::vector<std::string>> indexEntries;      // per real index
    // One tree per index, in index order.
    std::vector<IndexTree> trees;
    // Usage map row references, filled when the maps are written.
    std::uint32_t ownedMap = 0, freeMap = 0;
    std::vector<std::uint32_t> indexMaps;
    // Per long-value column: the owned map's and the free map's pgRow.
    std::map<std::uint16_t, std::pair<std::uint32_t, std::uint32_t>> lvalMaps;
};

std::string describeRow(const TableState& t, std::uint64_t rowNumber) {
    // The number is 1-based; callers pass t.rowCount, which is the 0-based number of the row being
    // written.
    return "table " + t.schema->name + ", row " + std::to_string(rowNumber + 1);
}

// Keeps references to the options, inputs and sink, which must outlive run. Page allocation starts
// at tdefPageOf(table count), so the table-definition pages tdefPageOf(0..n-1) lie below every
// allocated page.
class DatabaseBuilder {
public:
    DatabaseBuilder(const DatabaseOptions& options, std::vector<TableInput>& tables, PageSink& sink)
        : m_options(options), m_inputs(tables), m_sink(sink), m_alloc(tdefPageOf(tables.size())) {}

    WriteSummary run() {
        // MSysObjects must come first, so that it gets the first table-definition page.
        if (m_inputs.empty() || m_inputs.front().schema.name != "MSysObjects")
            throw failure("the first table must be MSysObjects");
        // m_tables is sized once here and never resized, so writeUsageMaps can keep pointers into
        // its elements.
        m_tables.resize(m_inputs.size());
        for (std::size_t i = 0; i < m_inputs.size(); ++i) {
            validateSchema(m_inputs[i].schema);
            TableState& t = m_tables[i];
            t.schema = &m_inputs[i].schema;
            t.layout = layOut(*t.schema);
            t.tdefPage = tdefPageOf(i);
            t.indexEntries.resize(t.schema->indexes.size());
        }
        // Tables are written in input order, so each table's data pages get lower numbers than the
        // next table's.
        for (std::size_t i = 0; i < m_inputs.size(); ++i)
            writeRows(m_tables[i], m_inputs[i].rows);
        // Indexes wait for all of a table's rows, because their entries must be sorted before the
        // tree is built.
        for (TableState& t : m_tables)
            writeIndexes(t);
        // Usage maps come after the trees because they list the tree pages. Their type-1 encoding
        // may allocate bitmap pages.
        writeUsageMaps();
        // The global map must come after every other allocation: it marks pages from the
        // allocator's end onward as free, and it may append its own bitmap pages.
        writeGlobalMap();
        // Table definitions come last because they record row counts, map references and index
        // roots that the steps above produce.
        for (TableState& t : m_tables)
            writeTableDefinition(t);
        m_sink.writePage(0, makeHeaderPage(m_options.codePage, m_options.sortLcid, m_options.creationDate));

        WriteSummary summary;
        // Includes the pages below the first allocated one: header, global map and table
        // definitions.
        summary.pageCount = m_alloc.next();
        for (const TableState& t : m_tables)
            summary.rowCounts.push_back(t.rowCount);
        return summary;
    }

private:
    // ---- rows

    void writeRows(TableState& t, RowSource& source) {
        RowPageStream data(m_alloc, m_sink, t.tdefPage);
        // Each long-value column gets its own stream, so its pages have their own owned and free
        // maps.
        std::map<std::uint16_t, std::unique_ptr<RowPageStream>> lvals;
        for (std::size_t i = 0; i < t.schema->columns.size(); ++i)
            if (t.schema->columns[i].isLongValue())
                lvals[static_cast<std::uint16_t>(i)] =
                    std::make_unique<RowPageStream>(m_alloc, m_sink, lvalOwner());

        Row row;
        // An empty RowSource writes no rows. Otherwise the source fills `row` and returns false at
        // the end.
        while (source && source(row)) {
            // Encoding writes the row's long values into their streams before the row itself is
            // placed.
            std::string bytes = encodeRow(t, row, lvals);
            auto slot = data.reserve(bytes.size());
            std::memcpy(slot.bytes, bytes.data(), bytes.size());
            // Flushing only after the copy matters because reserve may have parked the previous
            // page, and slot.bytes may point into a page that is flushed later.
            data.flushWaiting();
            // Index entries point at where the row was just placed.
            addIndexEntries(t, row, pgRowPage(slot.pgRow), pgRowRow(slot.pgRow));
            ++t.rowCount;
        }
        data.close();
        t.dataPages = data.pages();
        for (auto& [column, stream] : lvals) {
            stream->close();
            t.lvalPages[column] = stream->pages();
        }
    }

    // Row layout: 2-byte column count, fixed area, variable data, a tail of end-of-data offset,
    // variable offsets in reverse and variable count, then the null mask. Example: a Long 5 and a
    // Text "ab", with a 4-byte fixed area, gives 6 bytes of count and fixed area. The text follows
    // as 4 plain UCS-2 bytes, since compression starts at 3 characters. Then comes a 6-byte tail
    // (eod 10, offset 6, count 1) and a 1-byte mask: 17 bytes.
    std::string encodeRow(TableState& t, const Row& row,
                          std::map<std::uint16_t, std::unique_ptr<RowPageStream>>& lvals) {
        const TableSchema& s = *t.schema;
        const Layout& l = t.layout;
        if (row.size() != s.columns.size())
            throw failure(describeRow(t, t.rowCount) + ": " + std::to_string(row.size()) + " values for " +
                          std::to_string(s.columns.size()) + " columns");
        std::size_t n = s.columns.size();
        // Null fixed columns leave their bytes zero.
        std::string out(2 + l.fixedBytes, '\0');
        put16(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<unsigned>(n));
        // One bit per column, rounded up to whole bytes (9 columns need 2). A set bit means the
        // value is present.
        std::string mask((n + 7) / 8, '\0');
        auto setPresent = [&](std::size_t col) {
            mask[col / 8] = static_cast<char>(mask[col / 8] | (1 << (col % 8)));
        };

        std::vector<std::size_t> varStart(l.varCount, 0);
        std::vector<std::string> varData(l.varCount);
        for (std::size_t i = 0; i < n; ++i) {
            const Column& c = s.columns[i];
            const Value& v = row[i];
            // Built only when an error is reported.
            auto where = [&] { return describeRow(t, t.rowCount) + ", column " + c.name; };
            try {
                // A Boolean's value is its mask bit: NULL and 0 both leave it clear, and it takes
                // no bytes in the row.
                if (c.type == ColumnType::Boolean) {
                    if (!isNull(v) && std::get<std::int64_t>(v) != 0)
                        setPresent(i);
                    continue;
                }
                // A NULL keeps its mask bit clear. A variable slot stays an empty string and so
                // takes 0 bytes.
                if (isNull(v))
                    continue;
                setPresent(i);
                if (c.isFixed()) {
                    // `out` is not resized inside this loop (variable data goes to varData), so
                    // this pointer stays valid.
                    auto* p = reinterpret_cast<std::uint8_t*>(out.data()) + 2 + l.fixedOffset[i];
                    if (c.type == ColumnType::DateTime) {
                        putDouble(p, std::get<double>(v));
                        continue;
                    }
                    std::int64_t x = std::get<std::int64_t>(v);
                    if (c.type == ColumnType::Long) {
                        // Range errors are runtime_errors, which the catch below rethrows with the
                        // row and column prefixed.
                        if (x < INT32_MIN || x > INT32_MAX)
                            throw failure("value " + std::to_string(x) + " does not fit a Long Integer");
                        put32(p, static_cast<std::uint32_t>(x));
                        // value_or(x) makes the first AutoLong value the starting maximum.
                        if (c.flags & ColumnFlag::AutoLong)
                            t.lastAutoNumber = std::max(t.lastAutoNumber.value_or(x), x);
                    } else if (c.type == ColumnType::Int16) {
                        if (x < INT16_MIN || x > INT16_MAX)
                            throw failure("value " + std::to_string(x) + " does not fit an Integer");
                        put16(p, static_cast<unsigned>(x));
                    } else {
                        if (x < 0 || x > 255)
                            throw failure("value " + std::to_string(x) + " does not fit a Byte");
                        p[0] = static_cast<std::uint8_t>(x);
                    }
                    continue;
                }
                std::string& slot = varData[l.varIndex[i]];
                switch (c.type) {
                case ColumnType::Text: {
                    std::u16string text = utf8ToUtf16(std::get<std::string>(v));
                    refuseLeadingBom(text);
                    // The limit counts 2 bytes per character even when the text would be stored
                    // compressed. Example: byteLength 100 allows 50 characters.
                    if (text.size() * 2 > c.byteLength)
                        throw failure("text of " + std::to_string(text.size()) +
                                      " characters is longer than " + std::to_string(c.byteLength / 2) +
                                      " characters");
                    slot = encodeText(text, c.compressed);
                    break;
                }
                case ColumnType::Binary: {
                    const std::string& b = std::get<Binary>(v).bytes;
                    if (b.size() > c.byteLength)
                        throw failure("binary value of " + std::to_string(b.size()) +
                                      " bytes is longer than " + std::to_string(c.byteLength) + " bytes");
                    slot = b;
                    break;
                }
                case ColumnType::Memo: {
                    std::u16string text = utf8ToUtf16(std::get<std::string>(v));
                    refuseLeadingBom(text);
                    // The stored text goes to the column's long-value stream, and the slot keeps
                    // only the 12-byte reference, or the header plus the bytes when the text is
                    // short.
                    slot = writeLongValue(encodeText(text, c.compressed),
                                          *lvals.at(static_cast<std::uint16_t>(i)));
                    break;
                }
                case ColumnType::Ole:
                    slot =
                        writeLongValue(std::get<Binary>(v).bytes, *lvals.at(static_cast<std::uint16_t>(i)));
                    break;
                // Variable columns of any other type are refused.
                default:
                    throw failure("unsupported column type");
                }
            } catch (const std::bad_variant_access&) {
                throw failure(where() + ": the value has the wrong kind for the column type");
            } catch (const std::runtime_error& e) {
                throw failure(where() + ": " + e.what());
            }
        }

        // With no variable columns the row has no variable area and no tail.
        if (l.varCount > 0) {
            for (std::size_t k = 0; k < l.varCount; ++k) {
                // Offsets count from the row's first byte, including the 2-byte column count.
                varStart[k] = out.size();
                out += varData[k];
            }
            std::size_t eod = out.size();
            std::string tail(2 + 2 * l.varCount + 2, '\0');
            auto* p = reinterpret_cast<std::uint8_t*>(tail.data());
            put16(p, static_cast<unsigned>(eod));
            for (std::size_t k = 0; k < l.varCount; ++k)
                put16(p + 2 + 2 * k, static_cast<unsigned>(varStart[l.varCount - 1 - k]));
            put16(p + 2 + 2 * l.varCount, static_cast<unsigned>(l.varCount));
            out += tail;
        }
        out += mask;
        // Checked after the full row is built, so the limit covers the tail and the mask.
        if (out.size() > MaxRowSize)
            throw failure(describeRow(t, t.rowCount) + ": the row takes " + std::to_string(out.size()) +
                          " bytes, more than the " + std::to_string(MaxRowSize) + " a row may take");
        return out;
    }

    // The 12-byte long-value header (with the value inline after it, for short values).
    static std::string writeLongValue(const std::string& data, RowPageStream& stream) {
        // The length must fit the 24 bits below the kind byte.
        if (data.size() >= (1u << 24))
            throw failure("long value of " + std::to_string(data.size()) + " bytes is longer than 16 MB");
        std::string header(12, '\0');
        auto* h = reinterpret_cast<std::uint8_t*>(header.data());
        auto length = static_cast<std::uint32_t>(data.size());
        if (data.size() <= MemoInlineMax) {
            put32(h, length | std::uint32_t{LongValue::Inline} << 24);
            return header + data;
        }
        if (data.size() <= LvalSingleRowMax) {
            // Flushing after the copy keeps slot.bytes valid while it is written.
            auto slot = stream.reserve(data.size());
            std::memcpy(slot.bytes, data.data(), data.size());
            stream.flushWaiting();
            put32(h, length | std::uint32_t{LongValue::SingleRow} << 24);
            put32(h + 4, slot.pgRow);
            return header;
        }
        // A chain: each row holds the next row's pointer (0 on the last) and up to LvalChunkMax bytes.
        std::vector<RowPageStream::Slot> slots;
        // All links are reserved first, so each link knows the next one's pgRow before any is
        // filled. Pages holding links stay parked and their pointers stay valid.
        for (std::size_t at = 0; at < data.size(); at += LvalChunkMax) {
            std::size_t chunk = std::min(LvalChunkMax, data.size() - at);
            slots.push_back(stream.reserve(4 + chunk));
        }
        for (std::size_t k = 0; k < slots.size(); ++k) {
            std::size_t at = k * LvalChunkMax;
            std::size_t chunk = std::min(LvalChunkMax, data.size() - at);
            // The last link gets 0 as its next pointer.
            put32(slots[k].bytes, k + 1 < slots.size() ? slots[k + 1].pgRow : 0);
            std::memcpy(slots[k].bytes + 4, data.data() + at, chunk);
        }
        stream.flushWaiting();
        // A chain leaves the top byte 0, with no kind bits.
        put32(h, length);
        put32(h + 4, slots.front().pgRow);
        return header;
    }

    // ---- indexes

    void addIndexEntries(TableState& t, const Row& row, std::uint32_t pageNumber, unsigned rowNumber) {
        for (std::size_t k = 0; k < t.schema->indexes.size(); ++k) {
            const Index& ix = t.schema->indexes[k];
            std::string entry;
            bool anyNull = false;
            for (auto col : ix.columns) {
                const Column& c = t.schema->columns[col];
                // A NULL still gets its key part (00); the flag only decides Required and
                // IgnoreNulls below.
                anyNull = anyNull || isNull(row[col]);
                try {
                    appendKey(entry, c, row[col]);
                } catch (const std::exception& e) {
                    throw failure(describeRow(t, t.rowCount) + ", index " + ix.name + ": " + e.what());
                }
            }
            // Required wins over IgnoreNulls: a NULL in a required index fails even if nulls would
            // be ignored.
            if (anyNull && (ix.flags & IndexFlag::Required))
                throw failure(describeRow(t, t.rowCount) + ": index " + ix.name + " requires a value");
            if (anyNull && (ix.flags & IndexFlag::IgnoreNulls))
                continue;
            appendRowPointer(entry, pageNumber, rowNumber);
            t.indexEntries[k].push_back(std::move(entry));
        }
    }

    struct Child {
        std::uint32_t page;
        std::string lastEntry; // the greatest entry in the child's subtree, row pointer included
    };

    // Entries sort as raw bytes, which is the order the key encoding was built for.
    void writeIndexes(TableState& t) {
        for (std::size_t k = 0; k < t.schema->indexes.size(); ++k) {
            std::vector<std::string>& entries = t.indexEntries[k];
            std::sort(entries.begin(), entries.end());
            const Index& ix = t.schema->indexes[k];
            if (ix.flags & IndexFlag::Unique) {
                for (std::size_t i = 1; i < entries.size(); ++i) {
                    std::string_view a(entries[i - 1]), b(entries[i]);
                    // Compares each entry with its sorted neighbour without the last 4 bytes, the
                    // row pointer. Example: keys equal except for pointers 00 00 05 00 and 00 00
                    // 07 01 are rejected.
                    if (a.substr(0, a.size() - 4) == b.substr(0, b.size() - 4))
                        throw failure("table " + t.schema->name +
                                      ": two rows share one value of the unique index " + ix.name);
                }
            }
            t.trees.push_back(writeTree(t, entries));
            // The entries are no longer needed once the tree is written.
            entries.clear();
            entries.shrink_to_fit();
        }
    }

    // Packs sorted entries into leaves greedily, then builds levels of nodes over them until one
    // page remains; that page is the root.
    IndexTree writeTree(const TableState& t, const std::vector<std::string>& entries) {
        IndexTree tree;
        // Leaves: as many entries as fit, linked to their neighbours.
        std::vector<std::pair<std::size_t, std::size_t>> groups; // [first, last) entry ranges
        std::size_t first = 0, bytes = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The entry that would overflow starts the next leaf.
            if (bytes + entries[i].size() > IndexSpace) {
                groups.push_back({first, i});
                first = i;
                bytes = 0;
            }
            bytes += entries[i].size();
        }
        // Closes the last group. With no entries it adds one empty group, so an empty index still
        // gets a root leaf.
        if (first < entries.size() || groups.empty())
            groups.push_back({first, entries.size()});

        std::vector<Child> level;
        std::vector<std::uint32_t> numbers;
        // All leaf numbers are allocated before any leaf is written, so each leaf can link to the
        // next.
        for (std::size_t g = 0; g < groups.size(); ++g)
            numbers.push_back(m_alloc.allocate());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<std::string_view> items;
            for (std::size_t i = groups[g].first; i < groups[g].second; ++i)
                items.push_back(entries[i]);
            std::uint32_t prev = g > 0 ? numbers[g - 1] : 0;
            std::uint32_t next = g + 1 < groups.size() ? numbers[g + 1] : 0;
            writeIndexPage(PageType::IndexLeaf, numbers[g], t.tdefPage, prev, next, 0, items);
            tree.pages.push_back(numbers[g]);
            // An empty leaf contributes an empty last entry.
            level.push_back({numbers[g], items.empty() ? std::string() : std::string(items.back())});
        }

        // Nodes: an entry per child (the child's greatest entry and its page, big-endian), except the last
        // child of each node, which hangs off the node's tail field, as Access writes them.
        while (level.size() > 1) {
            std::vector<std::pair<std::size_t, std::size_t>> nodeGroups;
            std::size_t start = 0, used = 0;
            for (std::size_t i = 0; i < level.size(); ++i) {
                // A child's entry is its greatest entry plus a 4-byte page number.
                std::size_t size = level[i].lastEntry.size() + 4;
                // Example: if three children's entries fill a node, child 3 becomes that node's
                // tail, giving group {0,4} with entries for children 0 to 2. The next node starts
                // at child 4.
                if (used + size > IndexSpace) {
                    // This child cannot be one more entry: it closes the node as its tail.
                    nodeGroups.push_back({start, i + 1});
                    start = i + 1;
                    used = 0;
                    continue;
                }
                used += size;
            }
            // The remaining children form the last node, whose final child is its tail; a single
            // remaining child gives a node with no entries.
            if (start < level.size())
                nodeGroups.push_back({start, level.size()});

            std::vector<std::uint32_t> nodeNumbers;
            for (std::size_t g = 0; g < nodeGroups.size(); ++g)
                nodeNumbers.push_back(m_alloc.allocate());
            std::vector<Child> parents;
            for (std::size_t g = 0; g < nodeGroups.size(); ++g) {
                auto [from, to] = nodeGroups[g];
                std::vector<std::string> owned;
                // Every child but the last becomes an entry; the last goes only to the tail field.
                for (std::size_t i = from; i + 1 < to; ++i) {
                    std::string e = level[i].lastEntry;
                    std::uint8_t pageBytes[4];
                    put32be(pageBytes, level[i].page);
                    e.append(reinterpret_cast<const char*>(pageBytes), 4);
                    owned.push_back(std::move(e));
                }
                std::vector<std::string_view> items(owned.begin(), owned.end());
                std::uint32_t prev = g > 0 ? nodeNumbers[g - 1] : 0;
                std::uint32_t next = g + 1 < nodeGroups.size() ? nodeNumbers[g + 1] : 0;
                writeIndexPage(PageType::IndexNode, nodeNumbers[g], t.tdefPage, prev, next,
                               level[to - 1].page, items);
                tree.pages.push_back(nodeNumbers[g]);
                // A node's greatest entry is its tail child's, so the level above sees the whole
                // subtree's maximum.
                parents.push_back({nodeNumbers[g], level[to - 1].lastEntry});
            }
            level = std::move(parents);
        }
        // level is never empty here: writeTree always makes at least one leaf.
        tree.root = level.front().page;
        return tree;
    }

    // Writes the page header and packs the entries from EntriesAt, with no shared prefix.
    void writeIndexPage(PageType type, std::uint32_t number, std::uint32_t tdef, std::uint32_t prev,
                        std::uint32_t next, std::uint32_t tail, const std::vector<std::string_view>& items) {
        Page page{};
        std::uint8_t* p = page.data();
        p[0] = static_cast<std::uint8_t>(type);
        p[1] = 0x01;
        put32(p + IndexPage::OwnerAt, tdef);
        put32(p + IndexPage::PreviousAt, prev);
        put32(p + IndexPage::NextAt, next);
        put32(p + IndexPage::TailAt, tail);
        put16(p + IndexPage::PrefixAt, 0); // no shared prefix
        std::size_t used = 0;
        for (std::string_view e : items) {
            std::memcpy(p + IndexPage::EntriesAt + used, e.data(), e.size());
            used += e.size();
            // The entry mask marks where each entry ends, counted from the first entry's start.
            p[IndexPage::MaskAt + used / 8] =
                static_cast<std::uint8_t>(p[IndexPage::MaskAt + used / 8] | (1 << (used % 8)));
        }
        // Counts only entry bytes against IndexSpace.
        putFreeSpace(page, IndexSpace - used);
        m_sink.writePage(number, page);
    }

    // ---- usage maps

    struct MapRequest {
        std::vector<std::uint32_t> pages;
        // Points into a TableState. m_tables, each lvalMaps entry and each indexMaps vector stay
        // put once the pointer is taken, so it is valid until the maps are written.
        std::uint32_t* target;
        std::string bytes;
    };

    // Requests an owned and a free map for each table's data and each long-value column, and one
    // map per index tree. It encodes them all, then packs the map rows into shared pages with
    // owner 0.
    void writeUsageMaps() {
        std::vector<MapRequest> requests;
        auto request = [&](std::vector<std::uint32_t> pages, std::uint32_t* target) {
            // encodeMap needs ascending pages.
            std::sort(pages.begin(), pages.end());
            requests.push_back({std::move(pages), target, {}});
        };
        // With onlyWithFreeSpace, keeps only pages whose last finish left room.
        auto usedPages = [](const std::vector<PageUse>& uses, bool onlyWithFreeSpace) {
            std::vector<std::uint32_t> out;
            for (const PageUse& u : uses)
                if (!onlyWithFreeSpace || u.hasFreeSpace)
                    out.push_back(u.page);
            return out;
        };
        for (TableState& t : m_tables) {
            request(usedPages(t.dataPages, false), &t.ownedMap);
            request(usedPages(t.dataPages, true), &t.freeMap);
            for (auto& [column, uses] : t.lvalPages) {
                // operator[] creates the column's map pair for the pointers to fill.
                auto& target = t.lvalMaps[column];
                request(usedPages(uses, false), &target.first);
                request(usedPages(uses, true), &target.second);
            }
            t.indexMaps.resize(t.trees.size());
            // Index maps have no free-space counterpart.
            for (std::size_t k = 0; k < t.trees.size(); ++k)
                request(t.trees[k].pages, &t.indexMaps[k]);
        }

        // Maps whose pages span more than a type-0 bitmap become type 1: a list of bitmap pages (type 05).
        for (MapRequest& r : requests)
            r.bytes = encodeMap(r.pages, MapBitmapBytes);

        std::unique_ptr<RowPage> current;
        for (MapRequest& r : requests) {
            if (!current || !current->fits(r.bytes.size())) {
                if (current)
                    m_sink.writePage(current->number(), current->page());
                // A map-row page is written as soon as the next row does not fit.
                current = std::make_unique<RowPage>(m_alloc.allocate(), 0);
            }
            auto [row, bytes] = current->add(r.bytes.size());
            std::memcpy(bytes, r.bytes.data(), r.bytes.size());
            *r.target = pgRow(current->number(), row);
        }
        if (current)
            m_sink.writePage(current->number(), current->page());
    }

    // A usage map row for `pages` (sorted). Type 0 when they fit one bitmap of `bitmapBytes` bytes, else type
    // 1 with freshly written bitmap pages. `freeFrom`: pages from there up to the bitmap's end are marked
    // too.
    std::string encodeMap(const std::vector<std::uint32_t>& pages, std::size_t bitmapBytes) {
        std::uint32_t start = 0;
        // The start stays 0 while the last page falls inside the first bitmap; otherwise it is the
        // first page rounded down to a multiple of 8.
        if (!pages.empty() && pages.back() >= bitmapBytes * 8)
            start = pages.front() & ~7u;
        // Example with 64 bytes (512 bits): pages 600 to 700 give start 600 and a type 0 map.
        // Pages 5 to 900 give start 0, and 900 is past bit 511, so the map becomes type 1.
        if (pages.empty() || pages.back() - start < bitmapBytes * 8) {
            std::string row(5 + bitmapBytes, '\0');
            auto* p = reinterpret_cast<std::uint8_t*>(row.data());
            put32(p + 1, start);
            for (std::uint32_t pg : pages)
                p[5 + (pg - start) / 8] =
                    static_cast<std::uint8_t>(p[5 + (pg - start) / 8] | (1 << ((pg - start) % 8)));
            return row;
        }
        // Range j covers pages j * MapPageBits up to (j + 1) * MapPageBits, with enough ranges to
        // reach the last page.
        std::size_t ranges = pages.back() / MapPageBits + 1;
        std::string row(1 + 4 * ranges, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(row.data());
        p[0] = 0x01;
        std::size_t i = 0;
        for (std::size_t j = 0; j < ranges; ++j) {
            std::uint32_t low = static_cast<std::uint32_t>(j * MapPageBits);
            std::uint32_t high = static_cast<std::uint32_t>((j + 1) * MapPageBits);
            // A range with none of the pages gets no bitmap page and keeps 0 in the row.
            if (i >= pages.size() || pages[i] >= high)
                continue;
            Page bitmap{};
            bitmap[0] = static_cast<std::uint8_t>(PageType::UsageBitmap);
            bitmap[1] = 0x01;
            for (; i < pages.size() && pages[i] < high; ++i) {
                std::uint32_t bit = pages[i] - low;
                bitmap[4 + bit / 8] = static_cast<std::uint8_t>(bitmap[4 + bit / 8] | (1 << (bit % 8)));
            }
            // Bitmap pages are allocated as they are needed, after all pages the map describes.
            std::uint32_t number = m_alloc.allocate();
            m_sink.writePage(number, bitmap);
            put32(p + 1 + 4 * j, number);
        }
        return row;
    }

    // Page 1: row 0 is the global map, where a set bit marks a free page; row 1 is an empty map.
    void writeGlobalMap() {
        constexpr std::size_t secondRow = 69;
        // Space left for row 0's bitmap: the page minus its header, two 2-byte offset entries, the
        // second row and row 0's 5-byte type and start prefix.
        constexpr std::size_t room = PageSize - DataPageHeader - 4 - secondRow - 5;
        std::uint32_t total = m_alloc.next();
        std::string row;
        // At least 64 bytes, else enough bits for every page, rounded up to a multiple of 4 bytes.
        // Example: 3000 pages need 375 bytes, rounded to 376.
        std::size_t bitmapBytes = std::max<std::size_t>(MapBitmapBytes, ((total + 7) / 8 + 3) / 4 * 4);
        if (bitmapBytes <= room) {
            row.assign(5 + bitmapBytes, '\0');
            auto* p = reinterpret_cast<std::uint8_t*>(row.data());
            // Bits for pages 0 to total-1 stay clear (in use); bits past the file's end are set as
            // free.
            for (std::size_t pg = total; pg < bitmapBytes * 8; ++pg)
                p[5 + pg / 8] = static_cast<std::uint8_t>(p[5 + pg / 8] | (1 << (pg % 8)));
        } else {
            // Type 1: its own bitmap pages come at the end of the file; no page of the file is free.
            std::size_t ranges = 1;
            // The smallest count whose ranges cover the file plus the bitmap pages themselves.
            // Example: total equal to MapPageBits needs 2 ranges, since one bitmap page would be
            // page MapPageBits.
            while (ranges * MapPageBits < total + ranges)
                ++ranges;
            std::uint32_t firstBitmap = m_alloc.next();
            for (std::size_t j = 0; j < ranges; ++j)
                m_alloc.allocate();
            // The bitmap pages are now part of the file, so the free bits start after them.
            total = m_alloc.next();
            row.assign(1 + 4 * ranges, '\0');
            auto* p = reinterpret_cast<std::uint8_t*>(row.data());
            p[0] = 0x01;
            for (std::size_t j = 0; j < ranges; ++j) {
                Page bitmap{};
                bitmap[0] = static_cast<std::uint8_t>(PageType::UsageBitmap);
                bitmap[1] = 0x01;
                // A range wholly below the file's end starts its loop past its own end and marks
                // nothing.
                for (std::size_t pg = std::max<std::size_t>(total, j * MapPageBits);
                     pg < (j + 1) * MapPageBits; ++pg) {
                    std::size_t bit = pg - j * MapPageBits;
                    bitmap[4 + bit / 8] = static_cast<std::uint8_t>(bitmap[4 + bit / 8] | (1 << (bit % 8)));
                }
                m_sink.writePage(firstBitmap + static_cast<std::uint32_t>(j), bitmap);
                put32(p + 1 + 4 * j, firstBitmap + static_cast<std::uint32_t>(j));
            }
        }
        // Page 1 owned by 1. The RowPage is built here directly, so page 1 never comes from the
        // allocator.
        RowPage page(1, 1);
        auto [row0, bytes0] = page.add(row.size());
        std::memcpy(bytes0, row.data(), row.size());
        auto [row1, bytes1] = page.add(secondRow);
        std::memset(bytes1, 0, secondRow);
        (void)row0;
        (void)row1;
        m_sink.writePage(1, page.page());
    }

    // ---- table definitions

    void writeTableDefinition(const TableState& t) {
        const TableSchema& s = *t.schema;
        const Layout& l = t.layout;
        namespace Tdef = TableDefPage;
        std::string b(Tdef::HeaderSize, '\0');
        auto* h = reinterpret_cast<std::uint8_t*>(b.data());
        h[0] = static_cast<std::uint8_t>(PageType::TableDefinition);
        h[1] = 0x01;
        put32(h + Tdef::MagicAt, Tdef::Magic);
        // Row counts above 32 bits are truncated.
        put32(h + Tdef::RowCountAt, static_cast<std::uint32_t>(t.rowCount));
        put32(h + Tdef::AutoNumberAt, static_cast<std::uint32_t>(t.lastAutoNumber.value_or(0)));
        h[Tdef::AutoNumberFlagAt] = 0x01;
        h[Tdef::TableTypeAt] = s.system ? Tdef::SystemTable : Tdef::UserTable;
        put16(h + Tdef::MaxColumnsAt, static_cast<unsigned>(s.columns.size()));
        put16(h + Tdef::VariableColumnsAt, static_cast<unsigned>(l.varCount));
        put16(h + Tdef::ColumnCountAt, static_cast<unsigned>(s.columns.size()));
        put32(h + Tdef::LogicalIndexCountAt, static_cast<std::uint32_t>(s.indexes.size()));
        // Logical and real index counts are equal: each logical index uses the real index with its
        // own number.
        put32(h + Tdef::RealIndexCountAt, static_cast<std::uint32_t>(s.indexes.size()));
        put32(h + Tdef::OwnedMapAt, t.ownedMap);
        put32(h + Tdef::FreeMapAt, t.freeMap);

        // The returned pointer is into `b`, which may move on the next append, so each pointer is
        // used at once and `h` is fetched again at the end.
        auto append = [&](std::size_t n) {
            std::size_t at = b.size();
            b.resize(at + n, '\0');
            return reinterpret_cast<std::uint8_t*>(b.data()) + at;
        };
        // Names are stored uncompressed after a 2-byte byte length. Example: "Id" is stored as 04
        // 00 plus 4 bytes.
        auto appendName = [&](const std::string& utf8) {
            std::string stored = encodeText(utf8ToUtf16(utf8), false);
            put16(append(2), static_cast<unsigned>(stored.size()));
            b += stored;
        };

        for (std::size_t k = 0; k < s.indexes.size(); ++k)
            put32(append(Tdef::RowCountBlockSize) + Tdef::RowCountBlockRowsAt,
                  static_cast<std::uint32_t>(t.rowCount));

        std::vector<std::size_t> order(s.columns.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // The stable sort keeps schema order among names that differ only in ASCII case.
        // Descriptors still carry the schema number i, and names follow in the same order.
        if (s.descriptorsByName)
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) {
                return lowerAscii(s.columns[a].name) < lowerAscii(s.columns[c].name);
            });
        namespace Col = ColumnDescriptor;
        for (std::size_t i : order) {
            const Column& c = s.columns[i];
            std::uint8_t* d = append(Col::Size);
            d[Col::TypeAt] = static_cast<std::uint8_t>(c.type);
            put32(d + Col::MagicAt, Tdef::Magic);
            put16(d + Col::NumberAt, static_cast<unsigned>(i));
            put16(d + Col::VariableIndexAt, l.varIndex[i]);
            put16(d + Col::PositionAt, c.position);
            put16(d + Col::SortLcidAt, c.sortLcid);
            d[Col::FlagsAt] = c.flags;
            d[Col::CompressionAt] = c.compressed ? Col::Compressed : 0x00;
            // A Boolean lives in the null mask and takes no room in the fixed area; Jet records offset 0.
            put16(d + Col::FixedOffsetAt,
                  c.isFixed() && c.type != ColumnType::Boolean ? l.fixedOffset[i] : 0);
            // Jet records a Boolean as one byte long, though its value lives in the null mask.
            std::size_t length = c.type == ColumnType::Boolean ? 1
                                 : c.isFixed()                 ? fixedValueSize(c.type)
                                                               : c.byteLength;
            // Long-value columns record length 0.
            put16(d + Col::LengthAt, c.isLongValue() ? 0 : static_cast<unsigned>(length));
        }
        for (std::size_t i : order)
            appendName(s.columns[i].name);

        namespace Real = RealIndexBlock;
        for (std::size_t k = 0; k < s.indexes.size(); ++k) {
            const Index& ix = s.indexes[k];
            std::uint8_t* d = append(Real::Size);
            put32(d + Real::MagicAt, Real::Magic);
            // Slots past the index's columns get NoColumn and order 0.
            for (std::size_t c = 0; c < Real::MaxColumns; ++c) {
                std::uint8_t* slot = d + Real::ColumnsAt + Real::ColumnSlotSize * c;
                put16(slot, c < ix.columns.size() ? ix.columns[c] : Real::NoColumn);
                slot[Real::ColumnOrderAt] = c < ix.columns.size() ? 0x01 : 0x00; // ascending
            }
            put32(d + Real::UsageMapAt, t.indexMaps[k]);
            put32(d + Real::RootAt, t.trees[k].root);
            d[Real::FlagsAt] = ix.flags;
        }

        // Logical indexes, sorted by name; logical index i uses real index i.
        std::vector<std::size_t> logical(s.indexes.size());
        for (std::size_t k = 0; k < logical.size(); ++k)
            logical[k] = k;
        // Blocks are written in name order, but each keeps its schema number for both NumberAt and
        // RealIndexAt.
        std::stable_sort(logical.begin(), logical.end(), [&](std::size_t a, std::size_t c) {
            return lowerAscii(s.indexes[a].name) < lowerAscii(s.indexes[c].name);
        });
        namespace Logical = LogicalIndexBlock;
        for (std::size_t k : logical) {
            std::uint8_t* d = append(Logical::Size);
            put32(d + Logical::MagicAt, Tdef::Magic);
            put32(d + Logical::NumberAt, static_cast<std::uint32_t>(k));
            put32(d + Logical::RealIndexAt, static_cast<std::uint32_t>(k));
            put32(d + Logical::RelatedIndexAt, Logical::NoRelatedIndex);
            d[Logical::CascadeUpdatesAt] = Logical::NoCascade;
            d[Logical::CascadeDeletesAt] = Logical::NoCascade;
            d[Logical::KindAt] = s.indexes[k].kind;
        }
        // Names follow in the same order as the logical blocks.
        for (std::size_t k : logical)
            appendName(s.indexes[k].name);

        for (std::size_t i : order) {
            if (!s.columns[i].isLongValue())
                continue;
            // Each long-value column's entry holds its schema number and the pgRows of its owned
            // and free maps.
            std::uint8_t* d = append(Tdef::LongValueMapSize);
            put16(d, static_cast<unsigned>(i));
            // at() finds the entry because writeUsageMaps made one for every long-value column
            // that writeRows gave a stream.
            auto maps = t.lvalMaps.at(static_cast<std::uint16_t>(i));
            put32(d + Tdef::LongValueMapOwnedAt, maps.first);
            put32(d + Tdef::LongValueMapFreeAt, maps.second);
        }
        put16(append(2), Tdef::ListEnd);

        // The definition, plus 8 more bytes, must fit one page.
        if (b.size() + 8 > PageSize)
            throw failure("table " + s.name + ": the table definition does not fit one page");
        // Fetched again because the appends may have moved `b`.
        h = reinterpret_cast<std::uint8_t*>(b.data());
        put16(h + Tdef::FreeSpaceAt, static_cast<unsigned>(Tdef::freeSpace(b.size())));
        put32(h + Tdef::NextPageAt, 0);
        put32(h + Tdef::LengthAt, static_cast<std::uint32_t>(b.size()));
        Page page{};
        std::memcpy(page.data(), b.data(), b.size());
        m_sink.writePage(t.tdefPage, page);
    }

    // Only A to Z are lowered, so other bytes, including multi-byte UTF-8, compare unchanged.
    static std::string lowerAscii(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    const DatabaseOptions& m_options;
    std::vector<TableInput>& m_inputs;
    PageSink& m_sink;
    PageAllocator m_alloc;
    // One state per input table, in input order.
    std::vector<TableState> m_tables;
};

} // namespace

// Each call builds the whole database with a fresh builder.
WriteSummary writeDatabase(const DatabaseOptions& options, std::vector<TableInput>& tables, PageSink& sink) {
    return DatabaseBuilder(options, tables, sink).run();
}

} // namespace jet4
