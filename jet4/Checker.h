#pragma once

#include "Reader.h"

#include <string>
#include <vector>

// The structural checker: verifies the invariants a Jet 4 file must keep for mdbtools, mdb-reader and Jet —
// page 0, page types and free-space fields, usage maps, table definitions, rows, long values, the catalog and
// complete, sorted index trees whose entries point at rows holding their keys. It accepts files that Jet and
// Access write (deleted rows, overflow rows, type-1 maps, prefix-compressed and descending indexes).
// A file whose catalog holds table Article is also held to the shape of Lunaveil's database.
namespace jet4 {

struct CheckResult {
    std::vector<std::string> problems; // each names the page, row, table or index concerned
    std::size_t tables = 0;
    std::size_t rows = 0;
    std::size_t indexEntries = 0;
    bool ok() const { return problems.empty(); }
};

// Never throws for a bad file: every fault becomes a problem.
CheckResult checkDatabase(const JetFile& file);

} // namespace jet4
