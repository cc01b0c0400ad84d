#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The facts of the Jet 4 file format that the writer, the reader, the checker and the store share: the
// database header, page kinds, the data page and its row locations, column type codes and flags, the table
// definition's layout, index pages and flags, and how the catalog (MSysObjects) marks a table.
// jet4/README.md describes the layout they belong to.
namespace jet4 {

constexpr std::size_t PageSize = 4096;
using Page = std::array<std::uint8_t, PageSize>;

// Page 0 starts with a magic number, the signature text (followed by a zero byte) and, at VersionAt, the
// version of the engine that made the file. Its bytes from 0x18 on are masked (Header.h).
namespace DatabaseHeader {
constexpr std::array<std::uint8_t, 4> Magic = {0x00, 0x01, 0x00, 0x00};
constexpr std::size_t SignatureAt = 4;
constexpr std::string_view JetSignature = "Standard Jet DB";
constexpr std::string_view AceSignature = "Standard ACE DB"; // the later engine's files, read by the store
constexpr std::size_t VersionAt = 0x14;
constexpr std::uint8_t VersionJet3 = 0x00;
constexpr std::uint8_t VersionJet4 = 0x01;
constexpr std::size_t Jet3PageSize = 2048; // Jet 3 files are made of 2 KiB pages, later ones of PageSize
constexpr std::size_t ClearBytes = 0x18;   // the bytes before the masked part
} // namespace DatabaseHeader

// The first byte of every page but page 0; the second is always 01.
enum class PageType : std::uint8_t {
    Data = 0x01, // rows of a table, long values (LVAL) and usage maps
    TableDefinition = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05, // one page of a type-1 usage map
};

// A data page: type, free space (+2), owner (+4: TDEF page, "LVAL", or 0 for usage maps), row count (+12),
// then one 2-byte offset per row (+14). Rows are packed downward from the end of the page.
namespace DataPage {
constexpr std::size_t FreeSpaceAt = 2;
constexpr std::size_t OwnerAt = 4;
constexpr std::size_t RowCountAt = 12;
constexpr std::size_t RowOffsetsAt = 14;
// The owner field of a long-value page.
constexpr std::array<std::uint8_t, 4> LongValueOwner = {'L', 'V', 'A', 'L'};
} // namespace DataPage

// Row-offset flag bits. Jet sets both on a deleted row; one alone marks an overflow pointer or its target.
constexpr std::uint16_t RowFlagMask = 0xC000;
constexpr std::uint16_t RowOffsetMask = 0x1FFF;
constexpr std::uint16_t RowOverflowFlag = 0x4000;
constexpr std::uint16_t RowLookupFlag = 0x8000;

// A row location (pg_row): the page number in the upper 24 bits, the row's number on that page in the low
// byte. A page holds at most MaxRowsPerPage rows, numbered from 0, so every row of a sound page has a
// location; a page that counts more rows is damaged, and its rows past the last number have no location.
constexpr unsigned RowNumberBits = 8;
constexpr unsigned MaxRowsPerPage = 255;
constexpr std::uint32_t MaxPageNumber = 0xFFFFFF;

constexpr bool hasLocation(std::uint32_t page, unsigned row) {
    return page <= MaxPageNumber && row < MaxRowsPerPage;
}
// The location of a row for which hasLocation holds.
constexpr std::uint32_t pgRow(std::uint32_t page, unsigned row) {
    return (page << RowNumberBits) | row;
}
constexpr std::uint32_t pgRowPage(std::uint32_t location) {
    return location >> RowNumberBits;
}
constexpr unsigned pgRowRow(std::uint32_t location) {
    return location & ((1u << RowNumberBits) - 1);
}

// Column type codes (ColumnDescriptor::TypeAt).
enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Int16 = 0x03,
    Long = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
};

// The bytes a value of a fixed-length type takes in a row's fixed area; 0 for the variable-length types and
// for Boolean, whose value is its bit in the null mask.
constexpr std::size_t fixedValueSize(ColumnType type) {
    switch (type) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Int16:
        return 2;
    case ColumnType::Long:
    case ColumnType::Float:
        return 4;
    case ColumnType::Money:
    case ColumnType::Double:
    case ColumnType::DateTime:
        return 8;
    case ColumnType::Guid:
        return 16;
    case ColumnType::Numeric:
        return 17;
    default:
        return 0;
    }
}

// Whether a type code (as the descriptor or libmdb gives it) is that of a Memo or OLE column, whose values
// are long values kept apart from the row.
constexpr bool isLongValueType(int type) {
    return type == static_cast<int>(ColumnType::Memo) || type == static_cast<int>(ColumnType::Ole);
}
// Whether values of the type are whole numbers (a yes/no counts as 0 or 1; a complex column holds a number).
constexpr bool isIntegerType(int type) {
    return type == static_cast<int>(ColumnType::Boolean) || type == static_cast<int>(ColumnType::Byte) ||
           type == static_cast<int>(ColumnType::Int16) || type == static_cast<int>(ColumnType::Long) ||
           type == static_cast<int>(ColumnType::Complex);
}

// Column descriptor flags (ColumnDescriptor::FlagsAt).
namespace ColumnFlag {
constexpr std::uint8_t Fixed = 0x01;
constexpr std::uint8_t Updatable = 0x02;
constexpr std::uint8_t AutoLong = 0x04;
constexpr std::uint8_t JetSystem = 0x10;
constexpr std::uint8_t Owner = 0x20;
} // namespace ColumnFlag

// A table definition page (kind 02): a header, then per real index a row-count block, the column
// descriptors, the column names (2-byte length and UCS-2 text), the real-index blocks, the logical-index
// blocks, the index names, the long-value maps of each Memo/OLE column, and FF FF. A definition longer than
// a page goes on in pages that repeat the first ContinuationDataAt bytes' layout (kind, 01, free space,
// next page) and hold the rest of its bytes after them.
namespace TableDefPage {
constexpr std::size_t FreeSpaceAt = 2;
constexpr std::size_t NextPageAt = 4; // the continuation page, 0 for none
constexpr std::size_t LengthAt = 8;   // tdef_len: the definition's bytes on its first page
constexpr std::size_t ContinuationDataAt = 8;
constexpr std::size_t MagicAt = 0x0C;
constexpr std::size_t RowCountAt = 0x10;
constexpr std::size_t AutoNumberAt = 0x14;     // the last AutoNumber issued
constexpr std::size_t AutoNumberFlagAt = 0x18; // 1 lets Access continue the AutoNumber
constexpr std::size_t TableTypeAt = 0x28;
constexpr std::size_t MaxColumnsAt = 0x29;
constexpr std::size_t VariableColumnsAt = 0x2B;
constexpr std::size_t ColumnCountAt = 0x2D;
constexpr std::size_t LogicalIndexCountAt = 0x2F;
constexpr std::size_t RealIndexCountAt = 0x33;
constexpr std::size_t OwnedMapAt = 0x37;
constexpr std::size_t FreeMapAt = 0x3B;
constexpr std::size_t HeaderSize = 63;

// The 4-byte constant at MagicAt, also at +1 of each column descriptor and +0 of each logical-index block.
constexpr std::uint32_t Magic = 0x0659;
constexpr std::uint8_t UserTable = 0x4E;
constexpr std::uint8_t SystemTable = 0x53;

// Per real index, after the header: a block with the table's row count at +4.
constexpr std::size_t RowCountBlockSize = 12;
constexpr std::size_t RowCountBlockRowsAt = 4;

// Per long-value column, after the index names: its column number and the pg_row of its owned and its
// free-space map. The list ends with ListEnd.
constexpr std::size_t LongValueMapSize = 10;
constexpr std::size_t LongValueMapOwnedAt = 2;
constexpr std::size_t LongValueMapFreeAt = 6;
constexpr std::uint16_t ListEnd = 0xFFFF;

// The free space field of a definition that fits one page.
constexpr std::size_t freeSpace(std::size_t length) {
    return PageSize - length - 8;
}
} // namespace TableDefPage

// A column descriptor in a table definition.
namespace ColumnDescriptor {
constexpr std::size_t Size = 25;
constexpr std::size_t TypeAt = 0;
constexpr std::size_t MagicAt = 1; // TableDefPage::Magic
constexpr std::size_t NumberAt = 5;
constexpr std::size_t VariableIndexAt = 7;
constexpr std::size_t PositionAt = 9;
constexpr std::size_t SortLcidAt = 11;
constexpr std::size_t FlagsAt = 15;       // ColumnFlag
constexpr std::size_t CompressionAt = 16; // Compressed set: Unicode compression
constexpr std::uint8_t Compressed = 0x01;
constexpr std::size_t FixedOffsetAt = 21;
constexpr std::size_t LengthAt = 23;
} // namespace ColumnDescriptor

// A real index in a table definition: its columns in 3-byte slots (column number, then 1 for ascending and
// 0 for descending; an unused slot has column NoColumn), the pg_row of its usage map, its root page and
// its flags (IndexFlag).
namespace RealIndexBlock {
constexpr std::size_t Size = 52;
constexpr std::size_t MagicAt = 0;
constexpr std::uint32_t Magic = 1923;
constexpr std::size_t ColumnsAt = 4;
constexpr std::size_t ColumnSlotSize = 3;
constexpr std::size_t ColumnOrderAt = 2; // within a slot
constexpr std::size_t MaxColumns = 10;
constexpr std::uint16_t NoColumn = 0xFFFF;
constexpr std::size_t UsageMapAt = 34;
constexpr std::size_t RootAt = 38;
constexpr std::size_t FlagsAt = 46;
} // namespace RealIndexBlock

// A logical index in a table definition: its number, the real index it uses, the relationship it serves
// (for none: related index NoRelatedIndex, cascade bytes NoCascade) and its kind (01 primary key, 00 other).
namespace LogicalIndexBlock {
constexpr std::size_t Size = 28;
constexpr std::size_t MagicAt = 0; // TableDefPage::Magic
constexpr std::size_t NumberAt = 4;
constexpr std::size_t RealIndexAt = 8;
constexpr std::size_t RelationshipTypeAt = 12;
constexpr std::size_t RelatedIndexAt = 13;
constexpr std::uint32_t NoRelatedIndex = 0xFFFFFFFF;
constexpr std::size_t CascadeUpdatesAt = 21;
constexpr std::size_t CascadeDeletesAt = 22;
constexpr std::uint8_t NoCascade = 0x04; // as Jet and Access write them without a relationship
constexpr std::size_t KindAt = 23;
} // namespace LogicalIndexBlock

// Long value header (the 12 bytes in a Memo/OLE slot): 3-byte length, storage type, pg_row, 4 bytes 0.
namespace LongValue {
constexpr std::size_t HeaderSize = 12;
constexpr std::uint8_t Inline = 0x80;    // the value follows the header in the row
constexpr std::uint8_t SingleRow = 0x40; // the value is one LVAL row
constexpr std::uint8_t Chain = 0x00;     // LVAL rows, each [next pg_row][data]
} // namespace LongValue

// Real-index flags (RealIndexBlock::FlagsAt).
namespace IndexFlag {
constexpr std::uint8_t Unique = 0x01;
constexpr std::uint8_t IgnoreNulls = 0x02;
constexpr std::uint8_t Required = 0x08;
constexpr std::uint8_t Always = 0x80;
} // namespace IndexFlag

// Index pages (node and leaf): free space and the owning table definition's page as on a data page, the
// entry mask from +0x1B marks where each entry ends; entries start at 0x1E0.
namespace IndexPage {
constexpr std::size_t FreeSpaceAt = DataPage::FreeSpaceAt;
constexpr std::size_t OwnerAt = DataPage::OwnerAt;
constexpr std::size_t PreviousAt = 0x0C;
constexpr std::size_t NextAt = 0x10;
constexpr std::size_t TailAt = 0x14;
constexpr std::size_t PrefixAt = 0x18;
constexpr std::size_t MaskAt = 0x1B;
constexpr std::size_t EntriesAt = 0x1E0;
constexpr std::size_t MaskBytes = EntriesAt - MaskAt;
} // namespace IndexPage

// The catalog, MSysObjects, whose definition is on page 2. A row whose Type has 1 in its low seven bits is a
// table, and the low 24 bits of its Id are the page of the table's definition.
constexpr std::uint32_t CatalogPage = 2;
constexpr std::int64_t CatalogTypeMask = 0x7F;
constexpr std::int64_t CatalogTypeTable = 1;
constexpr std::uint32_t CatalogIdPageMask = 0xFFFFFF;
// Flags of a table row that mark one of Jet's own tables (MSys…, hidden system tables): set in neither for a
// user table.
constexpr std::int64_t CatalogSystemFlags = 0x80000002;

// Catalog identifiers that Jet gives its containers and its database object. Tables are the rows whose
// ParentId is the Tables container's Id.
constexpr std::uint32_t ContainersParentId = 0x0F000000;
constexpr std::uint32_t TablesContainerId = 0x0F000001;
constexpr std::uint32_t DatabasesContainerId = 0x0F000002;
constexpr std::uint32_t RelationshipsContainerId = 0x0F000003;
constexpr std::uint32_t DatabaseObjectId = 0x10000000;

constexpr std::uint16_t LcidGeneral = 0x0409;
constexpr std::uint16_t LcidChinesePrc = 0x0804;

} // namespace jet4
