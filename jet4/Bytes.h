/*
 * Reads and writes fixed-width integers and doubles at a raw byte pointer: little-endian, except
 * for the 32-bit big-endian pair. No function checks bounds, so the caller must have 1 to 8 valid
 * bytes at the pointer.
 */
#pragma once

#include "Format.h"

#include <array>
#include <cstdint>
#include <cstring>

// Byte-order helpers for the Jet 4 file format. Jet stores integers little-endian, except inside index
// entries, where keys and row pointers are big-endian so that entries sort by their raw bytes.
namespace jet4 {

inline void put8(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
}
// put16(p, 0x1234) stores 34 12, and bits above 16 are dropped.
inline void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// put32be(p, 0x00000502) stores 00 00 05 02, so comparing such keys byte by byte matches numeric
// order.
inline void put32be(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Copies the IEEE bits through memcpy and writes them low byte first, giving the same bytes
// whatever the host's byte order.
inline void putDouble(std::uint8_t* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// A three-byte little-endian value; the top byte of the result is always 0.
inline std::uint32_t get24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}
inline std::uint32_t get32be(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline double getDouble(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace jet4
