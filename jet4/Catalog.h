#pragma once

#include "Writer.h"

#include <vector>

// The Jet system tables (MSysObjects, MSysACEs, MSysQueries, MSysRelationships) with the catalog rows and
// access entries of a database that Jet itself creates, plus a row and an access entry per user table.
namespace jet4 {

constexpr std::size_t SystemTableCount = 4;

TableSchema msysObjectsSchema();
TableSchema msysAcesSchema();
TableSchema msysQueriesSchema();
TableSchema msysRelationshipsSchema();

// The tables to hand to writeDatabase: the four system tables first, then `userTables` in order (the user
// table at position i gets its definition on page tdefPageOf(SystemTableCount + i)). `date` is the
// creation and update date of every catalog row.
std::vector<TableInput> withSystemTables(std::vector<TableInput> userTables, double date);

} // namespace jet4
