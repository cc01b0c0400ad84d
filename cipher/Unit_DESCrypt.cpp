#include "Unit_DESCrypt.h"

#include <cstddef>

namespace {

using Bits32 = std::array<std::uint8_t, 32>;

// clang-format off
// The S-boxes S1..S8 of FIPS PUB 46-3, Appendix 1, each printed row by row.
constexpr std::uint8_t SBoxes[8][64] = {
    {14, 4,13, 1, 2,15,11, 8, 3,10, 6,12, 5, 9, 0, 7,   0,15, 7, 4,14, 2,13, 1,10, 6,12,11, 9, 5, 3, 8,
      4, 1,14, 8,13, 6, 2,11,15,12, 9, 7, 3,10, 5, 0,  15,12, 8, 2, 4, 9, 1, 7, 5,11, 3,14,10, 0, 6,13},
    {15, 1, 8,14, 6,11, 3, 4, 9, 7, 2,13,12, 0, 5,10,   3,13, 4, 7,15, 2, 8,14,12, 0, 1,10, 6, 9,11, 5,
      0,14, 7,11,10, 4,13, 1, 5, 8,12, 6, 9, 3, 2,15,  13, 8,10, 1, 3,15, 4, 2,11, 6, 7,12, 0, 5,14, 9},
    {10, 0, 9,14, 6, 3,15, 5, 1,13,12, 7,11, 4, 2, 8,  13, 7, 0, 9, 3, 4, 6,10, 2, 8, 5,14,12,11,15, 1,
     13, 6, 4, 9, 8,15, 3, 0,11, 1, 2,12, 5,10,14, 7,   1,10,13, 0, 6, 9, 8, 7, 4,15,14, 3,11, 5, 2,12},
    { 7,13,14, 3, 0, 6, 9,10, 1, 2, 8, 5,11,12, 4,15,  13, 8,11, 5, 6,15, 0, 3, 4, 7, 2,12, 1,10,14, 9,
     10, 6, 9, 0,12,11, 7,13,15, 1, 3,14, 5, 2, 8, 4,   3,15, 0, 6,10, 1,13, 8, 9, 4, 5,11,12, 7, 2,14},
    { 2,12, 4, 1, 7,10,11, 6, 8, 5, 3,15,13, 0,14, 9,  14,11, 2,12, 4, 7,13, 1, 5, 0,15,10, 3, 9, 8, 6,
      4, 2, 1,11,10,13, 7, 8,15, 9,12, 5, 6, 3, 0,14,  11, 8,12, 7, 1,14, 2,13, 6,15, 0, 9,10, 4, 5, 3},
    {12, 1,10,15, 9, 2, 6, 8, 0,13, 3, 4,14, 7, 5,11,  10,15, 4, 2, 7,12, 9, 5, 6, 1,13,14, 0,11, 3, 8,
      9,14,15, 5, 2, 8,12, 3, 7, 0, 4,10, 1,13,11, 6,   4, 3, 2,12, 9, 5,15,10,11,14, 1, 7, 6, 0, 8,13},
    { 4,11, 2,14,15, 0, 8,13, 3,12, 9, 7, 5,10, 6, 1,  13, 0,11, 7, 4, 9, 1,10,14, 3, 5,12, 2,15, 8, 6,
      1, 4,11,13,12, 3, 7,14,10,15, 6, 8, 0, 5, 9, 2,   6,11,13, 8, 1, 4,10, 7, 9, 5, 0,15,14, 2, 3,12},
    {13, 2, 8, 4, 6,15,11, 1,10, 9, 3,14, 5, 0,12, 7,   1,15,13, 8,10, 3, 7, 4,12, 5, 6,11, 0,14, 9, 2,
      7,11, 4, 1, 9,12,14, 2, 0, 6,10,13,15, 3, 5, 8,   2, 1,14, 7, 4,10, 8,13,15,12, 9, 0, 3, 5, 6,11},
};

// Permuted choice 1 (FIPS PUB 46-3, key schedule): key bits forming C0 (first 28) and D0 (last 28).
constexpr std::uint8_t PC1[56] = {
    57,49,41,33,25,17, 9,  1,58,50,42,34,26,18, 10, 2,59,51,43,35,27, 19,11, 3,60,52,44,36,
    63,55,47,39,31,23,15,  7,62,54,46,38,30,22, 14, 6,61,53,45,37,29, 21,13, 5,28,20,12, 4,
};

// Permuted choice 2 (FIPS PUB 46-3, key schedule): positions in C followed by D that form a round key.
constexpr std::uint8_t PC2[48] = {
    14,17,11,24, 1, 5,  3,28,15, 6,21,10, 23,19,12, 4,26, 8, 16, 7,27,20,13, 2,
    41,52,31,37,47,55, 30,40,51,45,33,48, 44,49,39,56,34,53, 46,42,50,36,29,32,
};

// Running totals of the left rotations of C and D before round keys 1..16 (FIPS PUB 46-3, key schedule).
constexpr std::uint8_t RotationTotals[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

// The permutation P of the cipher function (FIPS PUB 46-3): bit j of P's output is bit P[j] of the S-box output.
constexpr std::uint8_t P[32] = {
    16, 7,20,21,29,12,28,17,  1,15,23,26, 5,18,31,10,  2, 8,24,14,32,27, 3, 9, 19,13,30, 6,22,11, 4,25,
};
// clang-format on

// The S-boxes as four bit planes of 8 x 64 bytes: plane p holds bit 3-p of each box value (plane 0 the most
// significant), box s the 64 bytes from 64*s on, in the standard's printed order (16*row + column).
constexpr std::array<std::uint8_t, 2048> makeSBoxPlanes() {
    std::array<std::uint8_t, 2048> planes{};
    for (std::size_t p = 0; p < 4; ++p)
        for (std::size_t s = 0; s < 8; ++s)
            for (std::size_t e = 0; e < 64; ++e)
                planes[512 * p + 64 * s + e] = static_cast<std::uint8_t>((SBoxes[s][e] >> (3 - p)) & 1);
    return planes;
}
constexpr std::array<std::uint8_t, 2048> SBoxPlanes = makeSBoxPlanes();

// Key selection table: row n, entry k is the position (1..56) in C0 followed by D0 of the bit that becomes
// bit k+1 of round key n+1. It is PC-2 applied after the rotations, so C0 and D0 are never rotated at run
// time.
constexpr std::array<std::array<std::uint8_t, 48>, 16> makeKeySelection() {
    std::array<std::array<std::uint8_t, 48>, 16> table{};
    for (std::size_t n = 0; n < 16; ++n) {
        const unsigned t = RotationTotals[n];
        for (std::size_t k = 0; k < 48; ++k) {
            const unsigned p = PC2[k];
            table[n][k] =
                static_cast<std::uint8_t>(p <= 28 ? (p - 1 + t) % 28 + 1 : 28 + (p - 29 + t) % 28 + 1);
        }
    }
    return table;
}
constexpr std::array<std::array<std::uint8_t, 48>, 16> KeySelection = makeKeySelection();

// Bit `n` (1..64, standard numbering) of an 8-byte block.
inline std::uint8_t bitOf(const DesBlockBytes& block, unsigned n) {
    return static_cast<std::uint8_t>((block[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1);
}

// Position in the block of the bits that IP sends to L[i] and R[i]: L receives 58, 50, ..., 2, 60, ..., 8 and
// R receives 57, 49, ..., 1, 59, ..., 7.
constexpr unsigned ipSourceOfL(unsigned i) {
    return 58 + 2 * (i / 8) - 8 * (i % 8);
}
constexpr unsigned ipSourceOfR(unsigned i) {
    return ipSourceOfL(i) - 1;
}

// Work areas of the block layer, kept between calls.
std::array<std::uint8_t, 56> KeyHalves{};
Bits32 L{};
Bits32 R{};
Bits32 NewR{};

} // namespace

DesSchedule SubKeys{};

void MakeSubKeys(DesKey key, bool encryptionOrder) {
    for (std::size_t i = 0; i < 56; ++i)
        KeyHalves[i] = bitOf(key, PC1[i]);
    for (std::size_t n = 0; n < 16; ++n) {
        auto& slot = SubKeys[encryptionOrder ? n : 15 - n];
        for (std::size_t k = 0; k < 48; ++k)
            slot[k] = KeyHalves[KeySelection[n][k] - 1];
    }
}

void DesBlock(DesBlockBytes input, DesBlockBytes& output) {
    for (unsigned i = 0; i < 32; ++i) {
        L[i] = bitOf(input, ipSourceOfL(i));
        R[i] = bitOf(input, ipSourceOfR(i));
    }
    for (const auto& roundKey : SubKeys) {
        std::array<std::uint8_t, 32> sOut{};
        for (unsigned s = 0; s < 8; ++s) {
            // E hands box s the R bits 4s-1 .. 4s+4 (1-based, wrapping), i.e. R[(4s + i + 31) % 32].
            std::uint8_t b[6];
            for (unsigned i = 0; i < 6; ++i)
                b[i] = static_cast<std::uint8_t>(R[(4 * s + i + 31) % 32] ^ roundKey[6 * s + i]);
            const unsigned entry = 16 * (2 * b[0] + b[5]) + 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
            for (unsigned p = 0; p < 4; ++p)
                sOut[4 * s + p] = SBoxPlanes[512 * p + 64 * s + entry];
        }
        for (unsigned j = 0; j < 32; ++j)
            NewR[j] = static_cast<std::uint8_t>(L[j] ^ sOut[P[j] - 1]);
        L = R;
        R = NewR;
    }
    // The preoutput is R16 followed by L16; IP^-1 puts each bit back where IP took it from.
    DesBlockBytes out{};
    auto put = [&out](unsigned n, std::uint8_t bit) {
        out[(n - 1) / 8] = static_cast<std::uint8_t>(out[(n - 1) / 8] | bit << (7 - (n - 1) % 8));
    };
    for (unsigned i = 0; i < 32; ++i) {
        put(ipSourceOfL(i), R[i]);
        put(ipSourceOfR(i), L[i]);
    }
    output = out;
}

void FoldKey(std::string keyText, DesKey& key) {
    key.fill(0);
    for (std::size_t i = 1; i <= keyText.size(); ++i)
        key[i % 8] = static_cast<std::uint8_t>(key[i % 8] + static_cast<unsigned char>(keyText[i - 1]));
}

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void DesDecryptHex(std::string hexText, std::string keyText, std::string& result) {
    result.clear();
    try {
        DesKey key;
        FoldKey(std::move(keyText), key);
        MakeSubKeys(key, false);

        if (hexText.empty())
            return;
        std::string bytes;
        bytes.reserve((hexText.size() + 1) / 2 + 8);
        for (std::size_t pos = 0; pos < hexText.size(); pos += 2) {
            int value = 0;
            for (std::size_t i = pos; i < pos + 2 && i < hexText.size(); ++i) {
                const int digit = hexDigitValue(hexText[i]);
                if (digit < 0)
                    return;
                value = value * 16 + digit;
            }
            bytes.push_back(static_cast<char>(value));
        }

        std::string plain;
        plain.reserve(bytes.size() + 8);
        for (std::size_t start = 0; start < bytes.size(); start += 8) {
            DesBlockBytes block{};
            for (std::size_t i = 0; i < 8 && start + i < bytes.size(); ++i)
                block[i] = static_cast<std::uint8_t>(bytes[start + i]);
            DesBlock(block, block);
            plain.append(reinterpret_cast<const char*>(block.data()), block.size());
        }
        const auto zero = plain.find('\0');
        if (zero != std::string::npos)
            plain.resize(zero);
        result = std::move(plain);
    } catch (...) {
        result.clear();
    }
}

std::string DesEncryptHex(std::string_view body, std::string_view keyText) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    DesKey key;
    FoldKey(std::string(keyText), key);
    MakeSubKeys(key, true);

    std::string hex;
    hex.reserve((body.size() / 8 + 1) * 16);
    for (std::size_t start = 0; start < body.size(); start += 8) {
        DesBlockBytes block{};
        for (std::size_t i = 0; i < 8 && start + i < body.size(); ++i)
            block[i] = static_cast<std::uint8_t>(body[start + i]);
        DesBlock(block, block);
        for (std::uint8_t byte : block) {
            hex.push_back(Digits[byte >> 4]);
            hex.push_back(Digits[byte & 15]);
        }
    }
    return hex;
}
