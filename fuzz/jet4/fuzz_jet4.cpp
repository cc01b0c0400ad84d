// Reads a damaged Jet file the way velmora-db dump and check do: the catalog, every table's definition, every
// live row and every value in it (long values followed through their pages), then the structural checker on
// the same bytes. Whatever the bytes, reading must end in a FormatError or a value, and the checker must
// return a verdict; anything else (a crash, another exception, a sanitizer report) is a finding.
#include <jet4/Checker.h>
#include <jet4/Reader.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void readEverything(const jet4::JetFile& file) {
    std::vector<jet4::CatalogEntry> catalog;
    try {
        catalog = jet4::readCatalog(file);
    } catch (const jet4::FormatError&) {
        return;
    }
    for (const jet4::CatalogEntry& entry : catalog) {
        if (!jet4::isTableEntry(entry))
            continue;
        jet4::TableDef table;
        std::vector<jet4::RowView> rows;
        try {
            table = jet4::readTableDef(file, jet4::tableDefinitionPage(entry));
            rows = jet4::tableRows(file, table);
        } catch (const jet4::FormatError&) {
            continue;
        }
        for (const jet4::RowView& row : rows) {
            for (const jet4::ColumnInfo& column : table.columns) {
                try {
                    jet4::readValue(file, table, column, row);
                } catch (const jet4::FormatError&) {
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const jet4::JetFile file(std::vector<std::uint8_t>(data, data + size));
    readEverything(file);
    jet4::checkDatabase(file);
    return 0;
}
