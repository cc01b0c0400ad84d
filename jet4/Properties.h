#pragma once

#include "Schema.h"

#include <string>

// The "MR2" property blob that Access keeps in a table's catalog row (MSysObjects.LvProp): a list of property
// names, then one block for the table and one per column with (name, type, value) entries.
namespace jet4 {

// Required and AllowZeroLength for every column (AllowZeroLength on text and memo columns only), and
// UnicodeCompression on compressed ones, as Access records them (boolean values, DDL flag set).
std::string columnPropertiesBlob(const TableSchema& table);

} // namespace jet4
