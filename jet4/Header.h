#pragma once

#include "Bytes.h"

#include <array>
#include <cstdint>

// Page 0, the database definition page. Bytes 0x18..0x97 are stored XORed with an RC4 keystream.
namespace jet4 {

constexpr std::size_t HeaderMaskOffset = DatabaseHeader::ClearBytes;
constexpr std::size_t HeaderMaskLength = 128;

// The RC4 keystream of the key C7 DA 39 6B that masks bytes 0x18..0x97 of page 0.
const std::array<std::uint8_t, HeaderMaskLength>& headerMask();

struct HeaderFields {
    std::uint16_t codePage = 0;
    std::uint32_t databaseKey = 0;           // non-zero means every page is RC4-enciphered
    std::array<std::uint8_t, 40> password{}; // as stored: UCS-2 password XOR the date mask
    std::uint16_t sortLcid = 0;
    std::uint8_t sortVersion = 0;
    double creationDate = 0;
};

// Page 0 of a new database: no password, no database key.
Page makeHeaderPage(std::uint16_t codePage, std::uint16_t sortLcid, double creationDate);

// Reads the unmasked fields of page 0.
HeaderFields readHeaderFields(const std::uint8_t* page0);

// Whether a creation date (as read from page 0) counts whole days that fit 32 bits, as a password mask needs.
bool hasPasswordMask(double creationDate);

// The 40-byte mask that a password is XORed with: the whole days of the creation date, 10 times. The date
// must pass hasPasswordMask.
std::array<std::uint8_t, 40> passwordMask(double creationDate);

} // namespace jet4
