/*
 * Serialises a table's column properties into one byte string. It starts with an "MR2\0" tag and a
 * chunk listing the property names. Then comes an empty-named block for the table itself, and one
 * kind-1 block per column in schema order. Each entry in a block refers to a property by its index
 * in the name list, so the enum order and the names array must match.
 */
#include "Properties.h"

#include "Bytes.h"
#include "Text.h"

#include <vector>

namespace jet4 {
namespace {

constexpr std::uint8_t PropertyBoolean = 0x01;
constexpr std::uint8_t DdlProperty = 0x01;

// append16 and append32 add the bytes put16 and put32 produce for v, so every length written here
// uses the same encoding as the rest of the file.
void append16(std::string& out, unsigned v) {
    std::uint8_t b[2];
    put16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}
void append32(std::string& out, std::uint32_t v) {
    std::uint8_t b[4];
    put32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// A block: [u32 length][u16 kind][u32 6 + name bytes][u16 name bytes][name][entries].
std::string block(std::uint16_t kind, const std::string& name, const std::string& entries) {
    // Every length below counts these encoded name bytes, not UTF-8 characters.
    std::string stored = encodeText(utf8ToUtf16(name), false);
    std::string out;
    // For example, a name stored in 4 bytes with one 9-byte entry gives an outer length of 12 + 4
    // + 9 = 25 and an inner length of 10.
    append32(out, static_cast<std::uint32_t>(6 + 6 + stored.size() + entries.size()));
    append16(out, kind);
    append32(out, static_cast<std::uint32_t>(6 + stored.size()));
    append16(out, static_cast<unsigned>(stored.size()));
    return out + stored + entries;
}

// An entry: [u16 8 + value length][u8 DDL flag][u8 type][u16 name index][u16 value length][value].
std::string booleanEntry(unsigned nameIndex, bool value) {
    std::string out;
    // 9 is the entry's whole size: 8 bytes of header plus the 1 value byte.
    append16(out, 9);
    out += static_cast<char>(DdlProperty);
    out += static_cast<char>(PropertyBoolean);
    append16(out, nameIndex);
    append16(out, 1);
    out += static_cast<char>(value ? 1 : 0);
    return out;
}

} // namespace

std::string columnPropertiesBlob(const TableSchema& table) {
    // These values are the positions in names and are written as name indexes into each entry.
    enum : unsigned { Required, AllowZeroLength, UnicodeCompression };
    const char* names[] = {"Required", "AllowZeroLength", "UnicodeCompression"};
    std::string nameList;
    for (const char* n : names) {
        std::string stored = encodeText(utf8ToUtf16(n), false);
        append16(nameList, static_cast<unsigned>(stored.size()));
        nameList += stored;
    }
    // The explicit length keeps the trailing zero byte, which a C-string constructor would drop.
    std::string out("MR2\0", 4);
    // The chunk length counts its own 4-byte length and 2-byte tag as well as the names.
    append32(out, static_cast<std::uint32_t>(6 + nameList.size()));
    append16(out, 0x80);
    out += nameList;
    out += block(0, "", ""); // the table's own block: Access writes it with an empty name
    for (const Column& c : table.columns) {
        std::string entries = booleanEntry(Required, c.required);
        // Other column types get only Required, plus UnicodeCompression when compressed.
        if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
            entries += booleanEntry(AllowZeroLength, c.allowZeroLength);
        if (c.compressed)
            entries += booleanEntry(UnicodeCompression, true);
        out += block(1, c.name, entries);
    }
    return out;
}

} // namespace jet4
