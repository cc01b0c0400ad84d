#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// DES (FIPS PUB 46-3) on single 64-bit blocks, and the hex-text form in which entry bodies are stored.
//
// Bit numbering follows the standard: bit 1 is the most significant bit of byte 0, bit 64 the least
// significant bit of byte 7. The block layer keeps one schedule for the whole program in SubKeys and
// allocates nothing; it is not reentrant and is used from one thread only. Nothing in this unit throws.

using DesKey = std::array<std::uint8_t, 8>;
using DesBlockBytes = std::array<std::uint8_t, 8>;

// The round keys, slot 0..15 in the order DesBlock applies them; bit k (1..48) of a round key is byte k-1 of
// its slot, value 0 or 1. All zero at start, which is the schedule of the all-zero key in either order.
using DesSchedule = std::array<std::array<std::uint8_t, 48>, 16>;
extern DesSchedule SubKeys;

// Fills SubKeys from an 8-byte key: round keys K1..K16 in encryption order, K16..K1 otherwise.
// The least significant bit of each key byte (the parity bits) is ignored.
void MakeSubKeys(DesKey key, bool encryptionOrder);

// Transforms one block with the schedule in SubKeys: DES encryption under an encryption-order schedule,
// decryption under a decryption-order one. `input` is copied first, so it may alias `output`.
void DesBlock(DesBlockBytes input, DesBlockBytes& output);

// Folds a key text of any length into a DES key: character i (1-based, as a byte 0..255) is added to
// byte i mod 8, modulo 256. The empty text gives the all-zero key.
void FoldKey(std::string keyText, DesKey& key);

// Deciphers a body stored as hex text (upper, lower or mixed case; an odd last digit is one byte 0..15) block
// by block (ECB) under the folded key text, and sets `result` to the plaintext up to its first zero byte. An
// empty text, any character other than a hex digit, or any other failure gives the empty text. Never throws.
void DesDecryptHex(std::string hexText, std::string keyText, std::string& result);

// The inverse of DesDecryptHex for a body without a zero byte: the bytes padded with zero bytes to a multiple
// of 8, each block enciphered under the folded key text, written as upper-case hex (16 digits per block).
std::string DesEncryptHex(std::string_view body, std::string_view keyText);
