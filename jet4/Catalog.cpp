/*
 * Defines the schemas of the four Jet system tables and fills a new database's catalog.
 * withSystemTables builds the MSysObjects rows for the containers, the database object and every
 * table, plus the MSysACEs access rows, and hands them out through fromList sources. Each table's
 * catalog Id is the page its definition gets from tdefPageOf, which is how a table definition is
 * found from its catalog row. System rows carry the 0x80000000 flag and user rows carry 0.
 */
#include "Catalog.h"

#include "Properties.h"

#include <memory>

namespace jet4 {
namespace {

// Every schema column below takes one of these three flag sets; SysOwner is used only for the
// MSysObjects Owner and MSysACEs SID columns.
constexpr std::uint8_t SysFixed = ColumnFlag::JetSystem | ColumnFlag::Updatable | ColumnFlag::Fixed; // 0x13
constexpr std::uint8_t SysVariable = ColumnFlag::JetSystem | ColumnFlag::Updatable;                  // 0x12
constexpr std::uint8_t SysOwner = SysVariable | ColumnFlag::Owner;                                   // 0x32

Column fixedColumn(const char* name, ColumnType type) {
    Column c;
    c.name = name;
    c.type = type;
    c.flags = SysFixed;
    return c;
}

// Only variable columns get a byte length: 510 for Text and Binary and 0 for Memo and Ole in the
// schemas below. Fixed columns leave byteLength at Column's default.
Column variableColumn(const char* name, ColumnType type, std::uint16_t length,
                      std::uint8_t flags = SysVariable) {
    Column c;
    c.name = name;
    c.type = type;
    c.flags = flags;
    c.byteLength = length;
    return c;
}

// Marks the schema as a system table and sets descriptorsByName, which articleSchema leaves unset.
TableSchema systemTable(const char* name, std::vector<Column> columns, std::vector<Index> indexes) {
    TableSchema t;
    t.name = name;
    t.system = true;
    t.descriptorsByName = true;
    t.columns = std::move(columns);
    t.indexes = std::move(indexes);
    return t;
}

// Owner and access-control security identifiers as Jet writes them in a new database.
const Binary SidEngine{std::string("\x06\xEA", 2)};
const Binary SidAdmins{std::string("\x07\xE8", 2)};
const Binary SidUsers{std::string("\x06\xE8", 2)};
const Binary SidCreator{std::string("\x06\xED", 2)};

// Reinterprets a 32-bit pattern as a signed Jet Long: asLong(0x80000000u) gives -2147483648, and
// values below 0x80000000 come through unchanged.
std::int64_t asLong(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// Rows handed out one by one from a prepared list.
RowSource fromList(std::vector<Row> rows) {
    // The list and the cursor sit behind shared pointers, so every copy of the returned function
    // draws from one position, and each row goes out once across all copies.
    auto shared = std::make_shared<std::vector<Row>>(std::move(rows));
    auto next = std::make_shared<std::size_t>(0);
    return [shared, next](Row& row) {
        if (*next >= shared->size())
            return false;
        row = (*shared)[(*next)++];
        return true;
    };
}

} // namespace

// Column order matters, because withSystemTables fills 17-cell rows by index: cell 6 is Owner and
// cell 14 is LvProp. Reordering these columns would shift those cells.
TableSchema msysObjectsSchema() {
    return systemTable(
        "MSysObjects",
        {fixedColumn("Id", ColumnType::Long), fixedColumn("ParentId", ColumnType::Long),
         variableColumn("Name", ColumnType::Text, 510), fixedColumn("Type", ColumnType::Int16),
         fixedColumn("DateCreate", ColumnType::DateTime), fixedColumn("DateUpdate", ColumnType::DateTime),
         variableColumn("Owner", ColumnType::Binary, 510, SysOwner), fixedColumn("Flags", ColumnType::Long),
         variableColumn("Database", ColumnType::Memo, 0), variableColumn("Connect", ColumnType::Memo, 0),
         variableColumn("ForeignName", ColumnType::Text, 510),
         variableColumn("RmtInfoShort", ColumnType::Binary, 510),
         variableColumn("RmtInfoLong", ColumnType::Ole, 0), variableColumn("Lv", ColumnType::Ole, 0),
         variableColumn("LvProp", ColumnType::Ole, 0), variableColumn("LvModule", ColumnType::Ole, 0),
         variableColumn("LvExtra", ColumnType::Ole, 0)},
        {{"ParentIdName", {1, 2}, IndexFlag::Always | IndexFlag::Unique, 0},
         {"Id", {0}, IndexFlag::Always | IndexFlag::Unique, 1}});
}

// Four columns, matching the four cells that each ace row in withSystemTables supplies.
TableSchema msysAcesSchema() {
    return systemTable(
        "MSysACEs",
        {fixedColumn("ObjectId", ColumnType::Long), variableColumn("SID", ColumnType::Binary, 510, SysOwner),
         fixedColumn("ACM", ColumnType::Long), fixedColumn("FInheritable", ColumnType::Boolean)},
        {{"ObjectId", {0}, IndexFlag::Always | IndexFlag::Required, 0}});
}

TableSchema msysQueriesSchema() {
    return systemTable(
        "MSysQueries",
        {fixedColumn("ObjectId", ColumnType::Long), fixedColumn("Attribute", ColumnType::Byte),
         variableColumn("Order", ColumnType::Binary, 510), variableColumn("Name1", ColumnType::Text, 510),
         variableColumn("Name2", ColumnType::Text, 510), variableColumn("Expression", ColumnType::Memo, 0),
         fixedColumn("Flag", ColumnType::Int16), fixedColumn("LvExtra", ColumnType::Long)},
        {{"ObjectIdAttribute", {0, 1, 2}, IndexFlag::Always | IndexFlag::Unique, 1}});
}

TableSchema msysRelationshipsSchema() {
    return systemTable(
        "MSysRelationships",
        {variableColumn("szRelationship", ColumnType::Text, 510), fixedColumn("grbit", ColumnType::Long),
         fixedColumn("ccolumn", ColumnType::Long), fixedColumn("icolumn", ColumnType::Long),
         variableColumn("szObject", ColumnType::Text, 510), variableColumn("szColumn", ColumnType::Text, 510),
         variableColumn("szReferencedObject", ColumnType::Text, 510),
         variableColumn("szReferencedColumn", ColumnType::Text, 510)},
        {{"szRelationship", {0}, IndexFlag::Always | IndexFlag::IgnoreNulls, 0},
         {"szObject", {4}, IndexFlag::Always | IndexFlag::IgnoreNulls, 0},
         {"szReferencedObject", {6}, IndexFlag::Always | IndexFlag::IgnoreNulls, 0}});
}

std::vector<TableInput> withSystemTables(std::vector<TableInput> userTables, double date) {
    std::vector<TableInput> tables;
    // The system tables stay in this order at the front, so system table i gets tdefPageOf(i)
    // below. MSysQueries and MSysRelationships get no row source here; only the first two get rows
    // at the end.
    tables.push_back({msysObjectsSchema(), {}});
    tables.push_back({msysAcesSchema(), {}});
    tables.push_back({msysQueriesSchema(), {}});
    tables.push_back({msysRelationshipsSchema(), {}});

    const std::int64_t systemFlags = asLong(0x80000000u);
    // Builds a 17-cell MSysObjects row. Cells 8 to 16 stay at Value's default, except LvProp for
    // tables with properties. `date` is captured by reference and fills both DateCreate and
    // DateUpdate.
    auto object = [&](std::uint32_t id, std::uint32_t parent, const std::string& name, std::int64_t type,
                      const Binary& owner, std::int64_t flags) {
        Row r(17);
        r[0] = asLong(id);
        r[1] = asLong(parent);
        r[2] = name;
        r[3] = type;
        r[4] = date;
        r[5] = date;
        r[6] = owner;
        r[7] = flags;
        return r;
    };
    std::vector<Row> objects = {
        object(TablesContainerId, ContainersParentId, "Tables", 3, SidEngine, systemFlags),
        object(DatabasesContainerId, ContainersParentId, "Databases", 3, SidEngine, systemFlags),
        object(RelationshipsContainerId, ContainersParentId, "Relationships", 3, SidEngine, systemFlags),
        object(DatabaseObjectId, DatabasesContainerId, "MSysDb", 2, SidAdmins, systemFlags),
    };
    // System table i gets Id tdefPageOf(i), so Ids follow list positions. With four system tables,
    // user table 0 gets tdefPageOf(4).
    for (std::size_t i = 0; i < SystemTableCount; ++i)
        objects.push_back(object(tdefPageOf(i), TablesContainerId, tables[i].schema.name, CatalogTypeTable,
                                 SidEngine, systemFlags));
    // A user table is owned by the database's owner, as Access records it.
    for (std::size_t i = 0; i < userTables.size(); ++i) {
        objects.push_back(object(tdefPageOf(SystemTableCount + i), TablesContainerId,
                                 userTables[i].schema.name, CatalogTypeTable, SidAdmins, 0));
        // objects.back() is the row just pushed, so the blob lands in that user table's own row.
        if (userTables[i].schema.properties)
            objects.back()[14] = Binary{columnPropertiesBlob(userTables[i].schema)}; // LvProp
    }

    // Builds a 4-cell MSysACEs row; the inheritable flag is stored as a Long of 1 or 0.
    auto ace = [](std::uint32_t objectId, const Binary& sid, std::int64_t acm, bool inheritable) {
        return Row{asLong(objectId), sid, acm, std::int64_t(inheritable ? 1 : 0)};
    };
    std::vector<Row> aces = {
        ace(2, SidAdmins, 393216, false),
        ace(3, SidAdmins, 393216, false),
        ace(4, SidAdmins, 393216, false),
        ace(5, SidAdmins, 917504, false),
        ace(TablesContainerId, SidCreator, 983294, true),
        ace(TablesContainerId, SidAdmins, 393217, false),
        ace(RelationshipsContainerId, SidCreator, 983294, true),
        ace(RelationshipsContainerId, SidAdmins, 393217, false),
        ace(DatabasesContainerId, SidAdmins, 393216, false),
        ace(DatabaseObjectId, SidAdmins, 393230, false),
        ace(DatabaseObjectId, SidUsers, 14, false),
        ace(4, SidUsers, 20, false),
        ace(5, SidUsers, 20, false),
        ace(2, SidUsers, 20, false),
        ace(TablesContainerId, SidUsers, 1048319, true),
        ace(RelationshipsContainerId, SidUsers, 1048575, true),
    };
    // A new table inherits the Users entry of the Tables container, as Access grants it.
    for (std::size_t i = 0; i < userTables.size(); ++i)
        aces.push_back(ace(tdefPageOf(SystemTableCount + i), SidUsers, 1048319, false));

    // Rows are attached only after every object and access entry exists. The user tables then go
    // to the end in their given order, so position i still matches tdefPageOf(SystemTableCount +
    // i).
    tables[0].rows = fromList(std::move(objects));
    tables[1].rows = fromList(std::move(aces));
    for (auto& t : userTables)
        tables.push_back(std::move(t));
    return tables;
}

} // namespace jet4
