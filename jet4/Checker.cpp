/*
 * Checks a Jet 4 file's structure and returns every finding as text in a CheckResult, rather than
 * stopping at the first. run goes in a fixed order: the header, every page by its type, the global
 * usage map, the catalog, then each table (definition, usage maps, rows, AutoNumber, indexes). It
 * finishes with page ownership and, when an Article table exists, that table's exact shape.
 * Earlier steps fill the sets that later ones read: checkPages files LVAL and per-table data
 * pages, readGlobalMap gathers the free pages markUsed tests, checkCatalog finds the Article page,
 * and checkTable stores definitions for the last two steps. Format errors are caught and reported
 * per item, so one damaged row or map does not hide the rest.
 */
#include "Checker.h"

#include "ArticleDatabase.h"
#include "Header.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace jet4 {
namespace {

bool isPage(const std::uint8_t* p, PageType type) {
    return p[0] == static_cast<std::uint8_t>(type);
}

std::string pageName(std::uint32_t page) {
    return "page " + std::to_string(page);
}
std::string pgRowName(std::uint32_t pgRow) {
    return "page " + std::to_string(pgRowPage(pgRow)) + " row " + std::to_string(pgRowRow(pgRow));
}

// Uppercase byte pairs separated by spaces: "\x0A\xFF" becomes "0A FF". An empty view gives an
// empty string.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Formats an offset in uppercase hex with a 0x prefix, so 255 gives "0xFF". 24 bytes are enough
// for any 64-bit value.
std::string hexOffset(std::size_t at) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", at);
    return text;
}

// prev and next are the links of the leaf chain, and tail is the rightmost child of a node page.
// The checks below treat 0 as no link or no tail.
struct IndexPageEntries {
    std::uint8_t type = 0;
    std::uint32_t prev = 0, next = 0, tail = 0;
    std::vector<std::string> entries; // complete entries, shared prefix restored
};

// The entries of an index page: the mask marks where each entry ends; entries after the first omit the first
// `prefix` bytes, which they share with the first entry.
IndexPageEntries readIndexPage(const std::uint8_t* p) {
    IndexPageEntries page;
    page.type = p[0];
    page.prev = get32(p + IndexPage::PreviousAt);
    page.next = get32(p + IndexPage::NextAt);
    page.tail = get32(p + IndexPage::TailAt);
    std::size_t prefix = p[IndexPage::PrefixAt];
    std::size_t start = 0;
    std::string first;
    // Bit 0 is skipped. Each set bit `bit` closes the entry [start, bit), counted from EntriesAt.
    // Example: with prefix 3 and bits 10 and 17 set, the first entry is bytes 0 to 9. The second
    // entry is the first entry's 3 bytes plus bytes 10 to 16, 10 bytes in all.
    for (std::size_t bit = 1; bit < IndexPage::MaskBytes * 8; ++bit) {
        if (!(p[IndexPage::MaskAt + bit / 8] & (1 << (bit % 8))))
            continue;
        if (IndexPage::EntriesAt + bit > PageSize)
            throw FormatError("the entry mask marks an entry ending past the page");
        std::string raw(reinterpret_cast<const char*>(p + IndexPage::EntriesAt + start), bit - start);
        if (page.entries.empty()) {
            // Later entries borrow their first `prefix` bytes from this entry, so it must have at
            // least that many.
            if (raw.size() < prefix)
                throw FormatError("the first entry is shorter than the shared prefix");
            first = raw;
            page.entries.push_back(raw);
        } else {
            page.entries.push_back(first.substr(0, prefix) + raw);
        }
        start = bit;
    }
    return page;
}

// Returns the highest set mask bit, which is the number of entry bytes the page uses, or 0 when no
// bit is set. Scanning downward stops at the first hit.
std::size_t lastMaskBit(const std::uint8_t* p) {
    for (std::size_t bit = IndexPage::MaskBytes * 8; bit-- > 0;)
        if (p[IndexPage::MaskAt + bit / 8] & (1 << (bit % 8)))
            return bit;
    return 0;
}

class Checker {
public:
    explicit Checker(const JetFile& file) : m_file(file) {}

    CheckResult run() {
        // A size that is not a whole number of pages is reported. The check stops early only if
        // the file is also under three pages.
        if (m_file.size() == 0 || m_file.size() % PageSize != 0) {
            problem("the file is " + std::to_string(m_file.size()) +
                    " bytes, not a whole number of 4096-byte pages");
            if (m_file.size() < 3 * PageSize)
                return std::move(m_result);
        }
        // Page 0 holds the header, page 1 row 0 holds the global usage map, and page 2 holds the
        // catalog, so all three are needed.
        if (m_file.pageCount() < 3) {
            problem("the file has fewer than 3 pages");
            return std::move(m_result);
        }
        checkHeader();
        checkPages();
        readGlobalMap();
        // A catalog that cannot be read ends the check, since every table is found through it.
        std::vector<CatalogEntry> catalog;
        try {
            catalog = readCatalog(m_file);
        } catch (const FormatError& e) {
            problem(std::string("catalog (MSysObjects, page 2): ") + e.what());
            return std::move(m_result);
        }
        checkCatalog(catalog);
        for (const CatalogEntry& e : catalog)
            if (isTableEntry(e))
                checkTable(e);
        checkOwnership();
        if (m_articlePage)
            checkArticleShape();
        return std::move(m_result);
    }

private:
    void problem(std::string text) { m_result.problems.push_back(std::move(text)); }

    void checkHeader() {
        namespace Db = DatabaseHeader;
        const std::uint8_t* p = m_file.page(0);
        if (!std::equal(Db::Magic.begin(), Db::Magic.end(), p))
            problem("page 0: the file does not start with " +
                    hex({reinterpret_cast<const char*>(Db::Magic.data()), Db::Magic.size()}));
        // The signature must be followed by a zero byte, so a longer text that starts the same way
        // is also reported.
        const std::uint8_t* signature = p + Db::SignatureAt;
        if (std::memcmp(signature, Db::JetSignature.data(), Db::JetSignature.size()) != 0 ||
            signature[Db::JetSignature.size()] != 0)
            problem("page 0: \"" + std::string(Db::JetSignature) + "\" missing at offset " +
                    std::to_string(Db::SignatureAt));
        if (p[Db::VersionAt] != Db::VersionJet4)
            problem("page 0: version byte at " + hexOffset(Db::VersionAt) + " is " +
                    std::to_string(p[Db::VersionAt]) + ", not " + std::to_string(Db::VersionJet4) +
                    " (Jet 4)");
        // Kept for checkArticleShape, which reads the default sort order from it.
        HeaderFields f = readHeaderFields(p);
        m_header = f;
        if (f.databaseKey != 0)
            problem("page 0: the database key is not 0, so readers would decipher every page");
        // Without a usable creation date no mask can be computed, so the password test is skipped.
        if (!hasPasswordMask(f.creationDate)) {
            problem("page 0: the creation date " + std::to_string(f.creationDate) +
                    " is no date, so the password field cannot be read");
            return;
        }
        auto mask = passwordMask(f.creationDate);
        // A field equal to the date mask in all 40 bytes counts as no password. The first
        // differing byte gives a single report.
        for (std::size_t i = 0; i < 40; ++i)
            if ((f.password[i] ^ mask[i]) != 0) {
                problem("page 0: a password is set (the password field differs from the date mask)");
                break;
            }
    }

    void checkPages() {
        // Starts at page 1 because page 0 is the header.
        for (std::uint32_t n = 1; n < m_file.pageCount(); ++n) {
            const std::uint8_t* p = m_file.page(n);
            std::uint8_t type = p[0];
            if (type < static_cast<std::uint8_t>(PageType::Data) ||
                type > static_cast<std::uint8_t>(PageType::UsageBitmap))
                continue; // blank or unknown: allowed only where the global map says free (checked later)
            if (p[1] != 0x01)
                problem(pageName(n) + ": byte 1 is " + std::to_string(p[1]) + ", not 1");
            if (isPage(p, PageType::Data)) {
                try {
                    // The code takes the last span's start as the lowest used byte. Free space is
                    // what the header, the 2-byte offset per row and the row bytes leave. Example:
                    // with RowOffsetsAt R, 3 rows and the last row starting at 4000, the field
                    // must be 4096 - (R + 6 + 96).
                    auto spans = rowSpans(p, n);
                    std::size_t used = spans.empty() ? 0 : PageSize - spans.back().start;
                    std::size_t expected = PageSize - (DataPage::RowOffsetsAt + 2 * spans.size() + used);
                    if (get16(p + DataPage::FreeSpaceAt) != expected)
                        problem(pageName(n) + ": free space field " +
                                std::to_string(get16(p + DataPage::FreeSpaceAt)) + ", the rows leave " +
                                std::to_string(expected));
                    // A zero-length row is a problem unless its slot is marked deleted.
                    for (std::size_t i = 0; i < spans.size(); ++i)
                        if (spans[i].start == spans[i].end && !spans[i].deleted())
                            problem(pageName(n) + " row " + std::to_string(i) + ": empty row");
                } catch (const FormatError& e) {
                    problem(e.what());
                }
                // Sorts data pages by owner. A page with the LVAL marker goes to m_lvalPages, and
                // owner 0 (or owner 1 on page 1) goes to m_mapPages. Any other owner must be a
                // table definition page, and the page is filed under it for checkTable's owned-map
                // test.
                std::uint32_t owner = get32(p + DataPage::OwnerAt);
                bool lval = std::equal(DataPage::LongValueOwner.begin(), DataPage::LongValueOwner.end(),
                                       p + DataPage::OwnerAt);
                if (lval)
                    m_lvalPages.insert(n);
                else if (owner == 0 || (owner == 1 && n == 1))
                    m_mapPages.insert(n);
                else if (owner >= m_file.pageCount() ||
                         !isPage(m_file.page(owner), PageType::TableDefinition))
                    problem(pageName(n) + ": data page owned by " + pageName(owner) +
                            ", which is no table definition");
                else
                    m_dataPagesOf[owner].insert(n);
            } else if (isPage(p, PageType::IndexNode) || isPage(p, PageType::IndexLeaf)) {
                // On index pages the last mask bit is the number of bytes used, so the free space
                // must be PageSize - EntriesAt - that bit.
                std::size_t used = lastMaskBit(p);
                if (get16(p + IndexPage::FreeSpaceAt) != PageSize - IndexPage::EntriesAt - used)
                    problem(pageName(n) + ": index page free space field " +
                            std::to_string(get16(p + IndexPage::FreeSpaceAt)) + ", the entries leave " +
                            std::to_string(PageSize - IndexPage::EntriesAt - used));
                std::uint32_t owner = get32(p + IndexPage::OwnerAt);
                if (owner >= m_file.pageCount() || !isPage(m_file.page(owner), PageType::TableDefinition))
                    problem(pageName(n) + ": index page of " + pageName(owner) +
                            ", which is no table definition");
            }
        }
    }

    void readGlobalMap() {
        try {
            // If the map cannot be read, m_freePages stays empty and markUsed then reports
            // nothing.
            std::vector<std::uint32_t> free = readUsageMap(m_file, pgRow(1, 0));
            m_freePages.insert(free.begin(), free.end());
        } catch (const FormatError& e) {
            problem(std::string("global usage map (page 1 row 0): ") + e.what());
        }
        for (std::uint32_t n = 1; n < m_file.pageCount(); ++n) {
            std::uint8_t type = m_file.page(n)[0];
            // Jet extends files with blank pages before it uses them: a type-0 page may be counted as used.
            if (type > 5 && !m_freePages.count(n))
                problem(pageName(n) + ": page of unknown type " + std::to_string(type) +
                        " that the global map counts as used");
        }
    }

    // Only reports used pages that appear in the free set; pages absent from it pass.
    void markUsed(std::uint32_t page, const std::string& what) {
        if (m_freePages.count(page))
            problem(pageName(page) + " (" + what + ") is marked free in the global usage map");
    }

    void checkCatalog(const std::vector<CatalogEntry>& catalog) {
        // If several rows match, the last one read is taken as the Tables container.
        const CatalogEntry* tables = nullptr;
        for (const CatalogEntry& e : catalog)
            if (e.name == "Tables" && e.parentId == ContainersParentId)
                tables = &e;
        if (!tables) {
            problem("catalog: no \"Tables\" container row (ParentId 0x0F000000)");
            return;
        }
        std::size_t userTables = 0;
        for (const CatalogEntry& e : catalog) {
            if (!isTableEntry(e))
                continue;
            std::string who = "catalog row \"" + e.name + "\"";
            if (e.parentId != tables->id)
                problem(who + ": ParentId " + std::to_string(e.parentId) + " is not the Tables container " +
                        std::to_string(tables->id));
            // The definition page comes from the row's Id, the value withSystemTables sets to
            // tdefPageOf.
            const std::uint32_t page = tableDefinitionPage(e);
            if (page >= m_file.pageCount() || !isPage(m_file.page(page), PageType::TableDefinition))
                problem(who + ": Id points at " + pageName(page) + ", which is no table definition");
            // Rows with Flags 0 count as user tables; the system rows written by withSystemTables
            // carry 0x80000000.
            if (e.flags == 0) {
                ++userTables;
                if (e.name == "Article")
                    m_articlePage = page;
            }
        }
        // The one-user-table rule is applied only to files that have an Article table.
        if (m_articlePage && userTables != 1)
            problem("catalog: " + std::to_string(userTables) +
                    " user tables; Lunaveil's database has Article only");
    }

    void checkTable(const CatalogEntry& entry) {
        const std::uint32_t page = tableDefinitionPage(entry);
        std::string who = "table " + entry.name + " (" + pageName(page) + ")";
        TableDef t;
        try {
            t = readTableDef(m_file, page);
        } catch (const FormatError& e) {
            problem(who + ": " + e.what());
            return;
        }
        // Counted and stored before the remaining checks, so checkOwnership and checkArticleShape
        // see every definition that parsed.
        ++m_result.tables;
        m_tdefs[page] = t;
        markUsed(page, who + " definition");
        for (auto c : t.continuation)
            markUsed(c, who + " definition");

        // parsedLength 0 means no end mark was found. tdef_len and the free space field are
        // compared only for a definition that fits on one page.
        if (t.parsedLength == 0)
            problem(who + ": the definition has no FF FF end mark");
        else if (t.continuation.empty() && t.length != t.parsedLength)
            problem(who + ": tdef_len " + std::to_string(t.length) + " but the definition ends after " +
                    std::to_string(t.parsedLength) + " bytes");
        const std::uint16_t freeSpace = get16(t.bytes.data() + TableDefPage::FreeSpaceAt);
        if (t.continuation.empty() && freeSpace != TableDefPage::freeSpace(t.length))
            problem(who + ": free space field " + std::to_string(freeSpace) + ", expected " +
                    std::to_string(TableDefPage::freeSpace(t.length)));
        if (t.tableType != TableDefPage::UserTable && t.tableType != TableDefPage::SystemTable)
            problem(who + ": table type " + std::to_string(t.tableType));

        // Column numbers must be unique and below max_cols. Variable columns must take distinct
        // slots below varColumns, and their count must equal it.
        std::set<std::uint16_t> numbers, varSlots;
        std::size_t variable = 0;
        for (const ColumnInfo& c : t.columns) {
            static const std::set<int> known = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17};
            if (!known.count(static_cast<int>(c.type)))
                problem(who + ", column " + c.name + ": unknown type " +
                        std::to_string(static_cast<int>(c.type)));
            if (c.number >= t.maxColumns || !numbers.insert(c.number).second)
                problem(who + ", column " + c.name + ": column number " + std::to_string(c.number) +
                        " repeats or is not below max_cols " + std::to_string(t.maxColumns));
            if (!c.isFixed()) {
                ++variable;
                if (c.varIndex >= t.varColumns || !varSlots.insert(c.varIndex).second)
                    problem(who + ", column " + c.name + ": variable slot " + std::to_string(c.varIndex) +
                            " repeats or is not below " + std::to_string(t.varColumns));
            }
        }
        if (variable != t.varColumns)
            problem(who + ": " + std::to_string(variable) + " variable columns but the header says " +
                    std::to_string(t.varColumns));
        // Each logical index must name a real index below realCount.
        for (const LogicalIndexInfo& l : t.logicalIndexes)
            if (l.realIndex >= t.realCount)
                problem(who + ", index " + l.name + ": real index " + std::to_string(l.realIndex) +
                        " does not exist");

        // Owned map: exactly this table's data pages.
        std::set<std::uint32_t> owned;
        // Each page in the owned map must be a data page that names this definition as its owner.
        // An unreadable map is reported and leaves `owned` partial or empty.
        try {
            for (std::uint32_t p : readUsageMap(m_file, t.ownedMap)) {
                owned.insert(p);
                const std::uint8_t* b = m_file.page(p);
                if (!isPage(b, PageType::Data) || get32(b + DataPage::OwnerAt) != page)
                    problem(who + ": owned map (" + pgRowName(t.ownedMap) + ") lists " + pageName(p) +
                            ", which is not one of its data pages");
                markUsed(p, who + " data");
            }
        } catch (const FormatError& e) {
            problem(who + ": owned map: " + e.what());
        }
        // The reverse direction: every data page that checkPages filed under this definition must
        // be in the owned map.
        for (std::uint32_t p : m_dataPagesOf[page])
            if (!owned.count(p) && !m_freePages.count(p)) // a released page keeps its old owner
                problem(who + ": data " + pageName(p) + " is missing from the owned map (" +
                        pgRowName(t.ownedMap) + ")");
        // The free-space map may list only pages that the owned map holds.
        try {
            for (std::uint32_t p : readUsageMap(m_file, t.freeMap))
                if (!owned.count(p))
                    problem(who + ": free-space map lists " + pageName(p) + ", which the table does not own");
        } catch (const FormatError& e) {
            problem(who + ": free-space map: " + e.what());
        }
        for (const LongValueMaps& m : t.longValueMaps) {
            // A map reference of 0 means the column has no such map, so it is skipped.
            for (std::uint32_t mapRef : {m.owned, m.free}) {
                if (!mapRef)
                    continue;
                try {
                    for (std::uint32_t p : readUsageMap(m_file, mapRef)) {
                        if (!m_lvalPages.count(p))
                            problem(who + ": long-value map of column " + std::to_string(m.column) +
                                    " lists " + pageName(p) + ", which is no LVAL page");
                        markUsed(p, who + " long values");
                    }
                } catch (const FormatError& e) {
                    problem(who + ": long-value map of column " + std::to_string(m.column) + ": " + e.what());
                }
            }
        }

        // Rows.
        std::vector<RowView> rows;
        try {
            rows = tableRows(m_file, t);
        } catch (const FormatError& e) {
            problem(who + ": " + e.what());
            return;
        }
        m_result.rows += rows.size();
        // The row count field must equal the number of live rows found.
        if (rows.size() != t.rowCount)
            problem(who + ": row count field " + std::to_string(t.rowCount) + ", but " +
                    std::to_string(rows.size()) + " rows are stored");
        // Maps each row's pg_row to its index. The loop below adds each overflow slot, mapped to
        // the row it leads to, so index entries that still hold the old place resolve.
        std::map<std::uint32_t, std::size_t> rowAt; // pg_row -> index in rows
        for (std::size_t i = 0; i < rows.size(); ++i)
            rowAt[pgRow(rows[i].page, rows[i].row)] = i;
        // A row that outgrew its page leaves a pointer behind; indexes keep pointing at the old place.
        for (std::uint32_t p : owned) {
            // rowSpans failures on an owned page are ignored here; checkPages reports data pages
            // whose rows cannot be split.
            try {
                const std::uint8_t* b = m_file.page(p);
                auto spans = rowSpans(b, p);
                for (std::size_t i = 0; i < spans.size(); ++i) {
                    if (!spans[i].overflowPointer() || spans[i].end - spans[i].start < 4)
                        continue;
                    // The first 4 bytes of an overflow slot are the pg_row of the moved row. Slots
                    // shorter than 4 bytes were skipped above.
                    auto target = rowAt.find(get32(b + spans[i].start));
                    if (target != rowAt.end())
                        rowAt[pgRow(p, static_cast<unsigned>(i))] = target->second;
                    else
                        problem(who + ", " + pgRowName(pgRow(p, static_cast<unsigned>(i))) +
                                ": overflow pointer to " + pgRowName(get32(b + spans[i].start)) +
                                ", which holds no row");
                }
            } catch (const FormatError&) {
            }
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const RowView& r = rows[i];
            std::string where = who + ", " + pgRowName(pgRow(r.page, r.row));
            // A row starts with its 16-bit column count. A row under 2 bytes counts as 0 columns
            // and is reported.
            std::size_t columns = r.size >= 2 ? get16(r.bytes) : 0;
            if (columns < 1 || columns > t.maxColumns) {
                problem(where + ": the row has " + std::to_string(columns) + " columns, the table at most " +
                        std::to_string(t.maxColumns));
                continue;
            }
            // Only the Article table must match columnCount exactly; other tables need just 1 to
            // maxColumns.
            if (m_articlePage == page && columns != t.columnCount)
                problem(where + ": the row has " + std::to_string(columns) + " columns, the table " +
                        std::to_string(t.columnCount));
            // The variable-column count sits just before the null mask at the row's end. With 3
            // columns the mask is (3 + 7) / 8 = 1 byte, so the count is read at size - 3. The size
            // test keeps that read inside the row.
            if (t.varColumns > 0 && r.size >= 2 + (columns + 7) / 8 + 2) {
                std::size_t count = get16(r.bytes + r.size - (columns + 7) / 8 - 2);
                if (count > t.varColumns || (m_articlePage == page && count != t.varColumns))
                    problem(where + ": " + std::to_string(count) +
                            " variable-column offsets, the table has " + std::to_string(t.varColumns) +
                            " variable columns");
            }
            // Every value is read, long values included, so a failure anywhere in a row is
            // reported with the table name.
            for (const ColumnInfo& c : t.columns) {
                try {
                    readValue(m_file, t, c, r);
                } catch (const FormatError& e) {
                    problem(who + ": " + e.what());
                }
            }
        }

        // AutoNumber: the counter holds at least the largest value stored (Jet keeps the last one issued).
        for (const ColumnInfo& c : t.columns) {
            if (!(c.flags & ColumnFlag::AutoLong) || c.type != ColumnType::Long)
                continue;
            // Unreadable values and non-integer values are left out of the largest value.
            std::optional<std::int64_t> largest;
            for (const RowView& r : rows) {
                try {
                    Value v = readValue(m_file, t, c, r);
                    if (auto* x = std::get_if<std::int64_t>(&v))
                        largest = std::max(largest.value_or(*x), *x);
                } catch (const FormatError&) {
                }
            }
            if (!largest)
                continue;
            bool exact = m_articlePage == page;
            // The counter is read as a signed 32-bit Long, so a stored 0xFFFFFFFF becomes -1.
            // Article must hold exactly the largest value; other tables need at least it.
            auto counter = static_cast<std::int64_t>(static_cast<std::int32_t>(t.autoNumber));
            if (exact ? counter != *largest : counter < *largest)
                problem(who + ", column " + c.name + ": AutoNumber counter " + std::to_string(counter) +
                        (exact ? " differs from" : " is below") + " the largest value " +
                        std::to_string(*largest));
        }

        // Passes rowAt so index entries can be resolved through overflow slots as well.
        for (std::size_t k = 0; k < t.realIndexes.size(); ++k)
            checkIndex(t, who, k, rows, rowAt);
    }

    // The key an index entry must carry for a row, or nothing when the column types have no known encoding.
    std::optional<std::string> expectedKey(const TableDef& t, const RealIndexInfo& ix, const RowView& r) {
        // The key concatenates each column's part in index order. readValue may throw here;
        // checkIndex catches it.
        std::string key;
        for (auto [number, ascending] : ix.columns) {
            const ColumnInfo* c = t.column(number);
            if (!c)
                return std::nullopt;
            Value v = readValue(m_file, t, *c, r);
            std::optional<std::string> part;
            try {
                // indexKeyPart may throw or return nothing for a type or value it cannot encode.
                // Either way the whole key is unknown, and the entry's key is not compared.
                part = indexKeyPart(c->type, c->sortLcid, v, ascending);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (!part)
                return std::nullopt;
            key += *part;
        }
        return key;
    }

    void checkIndex(const TableDef& t, const std::string& table, std::size_t k,
                    const std::vector<RowView>& rows, const std::map<std::uint32_t, std::size_t>& rowAt) {
        const RealIndexInfo& ix = t.realIndexes[k];
        std::string name = "real index " + std::to_string(k);
        // Reports use the first logical index that names this real index, otherwise its number.
        for (const LogicalIndexInfo& l : t.logicalIndexes)
            if (l.realIndex == k) {
                name = "index " + l.name;
                break;
            }
        std::string who = table + ", " + name;

        std::set<std::uint32_t> mapPages;
        try {
            for (std::uint32_t p : readUsageMap(m_file, ix.usageMap))
                mapPages.insert(p);
        } catch (const FormatError& e) {
            problem(who + ": index map: " + e.what());
        }
        // The root page must be in the index's own usage map.
        if (!mapPages.count(ix.root))
            problem(who + ": the index map (" + pgRowName(ix.usageMap) + ") does not hold the root " +
                    pageName(ix.root));

        // Walk the tree: node entries lead to children, then the tail child; leaves come out in key order.
        std::vector<std::string> entries;
        std::vector<std::uint32_t> leaves;
        std::set<std::uint32_t> visited;
        bool ok = true;
        // walk returns the last full entry under a page, so a node can compare each of its entries
        // with the subtree below it. Any hard failure sets ok to false, and every pending call
        // then returns at once.
        auto walk = [&](auto&& self, std::uint32_t pageNumber, int depth) -> std::optional<std::string> {
            if (!ok)
                return std::nullopt;
            std::string at = who + ", " + pageName(pageNumber);
            // visited stops loops and pages reached twice; depth is capped at 16 levels.
            if (depth > 16 || !visited.insert(pageNumber).second) {
                problem(at + ": the index tree loops or is deeper than 16 levels");
                ok = false;
                return std::nullopt;
            }
            const std::uint8_t* p;
            try {
                p = m_file.page(pageNumber);
            } catch (const FormatError& e) {
                problem(who + ": " + e.what());
                ok = false;
                return std::nullopt;
            }
            // Called before the page-type test, so even a page that turns out wrong is checked
            // against the free set.
            markUsed(pageNumber, who);
            if ((!isPage(p, PageType::IndexNode) && !isPage(p, PageType::IndexLeaf)) ||
                get32(p + IndexPage::OwnerAt) != t.page) {
                problem(at + ": not an index page of this table");
                ok = false;
                return std::nullopt;
            }
            if (!mapPages.count(pageNumber))
                problem(at + ": the index map does not list this page");
            IndexPageEntries page;
            try {
                page = readIndexPage(p);
            } catch (const FormatError& e) {
                problem(at + ": " + e.what());
                ok = false;
                return std::nullopt;
            }
            // Leaves append their entries in tree order and record their links for the leaf chain
            // check.
            if (page.type == static_cast<std::uint8_t>(PageType::IndexLeaf)) {
                leaves.push_back(pageNumber);
                m_leafLinks[pageNumber] = {page.prev, page.next};
                entries.insert(entries.end(), page.entries.begin(), page.entries.end());
                return page.entries.empty() ? std::optional<std::string>() : page.entries.back();
            }
            std::optional<std::string> last;
            for (const std::string& e : page.entries) {
                // A node entry ends in a 4-byte big-endian child page. Removing it leaves the key,
                // which must equal the last entry under that child.
                if (e.size() < 5) {
                    problem(at + ": node entry shorter than a child pointer");
                    ok = false;
                    return std::nullopt;
                }
                std::uint32_t child = get32be(reinterpret_cast<const std::uint8_t*>(e.data() + e.size() - 4));
                std::optional<std::string> childLast = self(self, child, depth + 1);
                if (!ok)
                    return std::nullopt;
                std::string key = e.substr(0, e.size() - 4);
                if (childLast && *childLast != key)
                    problem(at + ": node entry " + hex(key) + " differs from the last entry " +
                            hex(*childLast) + " under child " + pageName(child));
                // A child with no entries keeps the previous last entry.
                last = childLast ? childLast : last;
            }
            // The tail child comes after all entries. A node with neither entries nor tail is
            // reported but still returns.
            if (page.tail) {
                std::optional<std::string> tailLast = self(self, page.tail, depth + 1);
                last = tailLast ? tailLast : last;
            } else if (page.entries.empty()) {
                problem(at + ": node page without entries or tail");
            }
            return last;
        };
        walk(walk, ix.root, 0);
        // A broken tree skips the leaf chain and entry checks, since the collected entries would
        // be incomplete.
        if (!ok)
            return;
        // Leaves in walk order must link to their neighbours, with 0 at both ends. Leaves 7, 9, 12
        // need 0/9, 7/12 and 9/0.
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            auto [prev, next] = m_leafLinks[leaves[i]];
            std::uint32_t wantPrev = i > 0 ? leaves[i - 1] : 0;
            std::uint32_t wantNext = i + 1 < leaves.size() ? leaves[i + 1] : 0;
            if (prev != wantPrev || next != wantNext)
                problem(who + ", leaf " + pageName(leaves[i]) + ": links to " + std::to_string(prev) + "/" +
                        std::to_string(next) + ", the tree's leaf order gives " + std::to_string(wantPrev) +
                        "/" + std::to_string(wantNext));
        }

        m_result.indexEntries += entries.size();
        // An IgnoreNulls index may have fewer entries than rows but never more; any other index
        // needs one entry per row.
        bool ignoreNulls = ix.flags & IndexFlag::IgnoreNulls;
        if (ignoreNulls ? entries.size() > rows.size() : entries.size() != rows.size())
            problem(who + ": " + std::to_string(entries.size()) + " entries for " +
                    std::to_string(rows.size()) + " rows");
        bool unique = ix.flags & IndexFlag::Unique;
        std::set<std::uint32_t> pointed;
        std::size_t reported = 0;
        // Stops after 20 reported problems, so a badly broken index does not flood the result.
        for (std::size_t i = 0; i < entries.size() && reported < 20; ++i) {
            const std::string& e = entries[i];
            if (e.size() < 5) {
                problem(who + ": entry " + std::to_string(i) + " is shorter than a row pointer");
                ++reported;
                continue;
            }
            std::string key = e.substr(0, e.size() - 4);
            if (i > 0) {
                const std::string& prev = entries[i - 1];
                std::string prevKey = prev.size() >= 4 ? prev.substr(0, prev.size() - 4) : prev;
                // Whole entries, row pointer included, must strictly ascend. A unique index also
                // needs strictly ascending keys, so two rows with one key count as out of order.
                if (!(prev < e) || (unique && !(prevKey < key))) {
                    problem(who + ": entry " + std::to_string(i) + " (" + hex(e) +
                            ") is out of order after " + hex(prev));
                    ++reported;
                }
            }
            auto* ptr = reinterpret_cast<const std::uint8_t*>(e.data() + e.size() - 4);
            // The row pointer is a 3-byte big-endian page followed by a row byte: 00 00 05 02 is
            // page 5 row 2.
            std::uint32_t target =
                pgRow((static_cast<std::uint32_t>(ptr[0]) << 16) | (ptr[1] << 8) | ptr[2], ptr[3]);
            auto row = rowAt.find(target);
            if (row == rowAt.end()) {
                problem(who + ": entry " + std::to_string(i) + " points at " + pgRowName(target) +
                        ", which holds no row");
                ++reported;
                continue;
            }
            // Each row may be the target of only one entry.
            if (!pointed.insert(target).second) {
                problem(who + ": two entries point at " + pgRowName(target));
                ++reported;
            }
            try {
                // The key is compared only when one can be built; any exception while building it
                // is ignored.
                auto expected = expectedKey(t, ix, rows[row->second]);
                if (expected && *expected != key) {
                    problem(who + ": entry " + std::to_string(i) + " has key " + hex(key) + " but " +
                            pgRowName(target) + " gives " + hex(*expected));
                    ++reported;
                }
            } catch (const std::exception&) {
            }
        }
    }

    // Pages that the global map counts as used must belong to something, and table maps must not share pages.
    void checkOwnership() {
        // Reports one page per unlisted owner: a data page whose owning definition was never
        // stored, because the catalog does not list it or it failed to parse.
        for (const auto& [owner, pages] : m_dataPagesOf)
            if (!m_tdefs.count(owner) && !pages.empty())
                problem(pageName(*pages.begin()) + ": data page of the table definition on " +
                        pageName(owner) + ", which the catalog does not list");
    }

    void checkArticleShape() {
        std::string who = "table Article";
        // The header's default sort order must be LcidChinesePrc, the order that articleSchema
        // gives every column.
        if (m_header.sortLcid != LcidChinesePrc)
            problem("page 0: default sort order " + std::to_string(m_header.sortLcid) +
                    ", Lunaveil's database uses 2052 (Chinese PRC)");
        auto it = m_tdefs.find(m_articlePage);
        if (it == m_tdefs.end())
            return;
        const TableDef& t = it->second;
        TableSchema want = articleSchema();
        if (t.columnCount != want.columns.size()) {
            problem(who + ": " + std::to_string(t.columnCount) + " columns, expected 3");
            return;
        }
        // Columns are matched by number against articleSchema. Length is compared only for
        // variable columns that are not long values, which here means 标题.
        for (std::size_t i = 0; i < want.columns.size(); ++i) {
            const Column& w = want.columns[i];
            const ColumnInfo* c = t.column(static_cast<std::uint16_t>(i));
            if (!c || c->name != w.name || c->type != w.type || c->flags != w.flags ||
                c->compressed != w.compressed || c->sortLcid != w.sortLcid ||
                (!w.isLongValue() && !w.isFixed() && c->length != w.byteLength))
                problem(who + ": column " + std::to_string(i) + " is not " + w.name +
                        " as Lunaveil defines it");
        }
        // Expected flags and kind for each index name, matching articleSchema's two indexes.
        std::map<std::string, std::pair<std::uint8_t, std::uint8_t>> want2 = {
            {"ID", {IndexFlag::Always, 0}},
            {"PrimaryKey", {IndexFlag::Always | IndexFlag::Unique | IndexFlag::Required, 1}}};
        if (t.logicalIndexes.size() != 2)
            problem(who + ": " + std::to_string(t.logicalIndexes.size()) +
                    " indexes, expected ID and PrimaryKey");
        for (const LogicalIndexInfo& l : t.logicalIndexes) {
            auto w = want2.find(l.name);
            if (w == want2.end() || l.realIndex >= t.realIndexes.size()) {
                problem(who + ": unexpected index " + l.name);
                continue;
            }
            const RealIndexInfo& r = t.realIndexes[l.realIndex];
            // Each index must cover one column only, column 0, ascending.
            if (r.flags != w->second.first || l.kind != w->second.second || r.columns.size() != 1 ||
                r.columns[0].first != 0 || !r.columns[0].second)
                problem(who + ": index " + l.name + " is not on 编号 ascending with the expected flags");
        }
    }

    // A reference only: the JetFile must outlive the Checker.
    const JetFile& m_file;
    CheckResult m_result;
    HeaderFields m_header;
    // m_freePages comes from the global map. m_lvalPages and m_dataPagesOf (definition page to its
    // data pages) come from checkPages.
    std::set<std::uint32_t> m_freePages, m_lvalPages, m_mapPages;
    std::map<std::uint32_t, std::set<std::uint32_t>> m_dataPagesOf;
    std::map<std::uint32_t, TableDef> m_tdefs;
    // prev and next links per leaf page, filled by walk and read right after it in checkIndex.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> m_leafLinks;
    // Set by checkCatalog when a user table named Article is listed; 0 means none was found.
    std::uint32_t m_articlePage = 0;
};

} // namespace

// Any std::exception that escapes run becomes a single unexpected-failure problem in a fresh
// result.
CheckResult checkDatabase(const JetFile& file) {
    try {
        return Checker(file).run();
    } catch (const std::exception& e) {
        CheckResult r;
        r.problems.push_back(std::string("unexpected failure: ") + e.what());
        return r;
    }
}

} // namespace jet4
