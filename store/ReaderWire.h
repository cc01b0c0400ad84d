#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The byte format between the connection and its reader process: little-endian fixed-size integers, and
// strings as a 32-bit length followed by their bytes. Both ends run the same build on the same machine.
namespace ReaderWire {

// Requests, the first byte of each message to the reader.
enum Request : std::uint8_t {
    // u32 table. Answer: status, then per row u8 1, u32 location and one value per column that is not long
    // (memo, OLE object), in column order; then u8 0.
    ScanTable = 'S',
    // u32 table, u32 column, u32 count, count × u32 location. Answer: status, then count values, or fewer
    // followed by an Error item.
    FetchValues = 'F',
    Quit = 'Q',
};

// Status byte that opens every answer; an error carries a string message.
enum Status : std::uint8_t { Ok = 0, Failed = 1 };

// A value's kind, the first byte of a value. Integer: i64; Real: f64; Text and Blob: string. Error, in place
// of a value, ends an answer early and carries a string message.
enum Kind : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4, Error = 0xFF };

// Appends to a byte buffer.
class Writer {
public:
    std::string& bytes() { return m_bytes; }
    void u8(std::uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) { raw(&v, sizeof v); }
    void i64(std::int64_t v) { raw(&v, sizeof v); }
    void f64(double v) { raw(&v, sizeof v); }
    void string(std::string_view v) {
        u32(static_cast<std::uint32_t>(v.size()));
        m_bytes.append(v);
    }
    void raw(const void* data, std::size_t size) { m_bytes.append(static_cast<const char*>(data), size); }

private:
    std::string m_bytes;
};

} // namespace ReaderWire
