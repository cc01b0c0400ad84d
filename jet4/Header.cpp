/*
 * Builds and reads page 0 of a database file. Part of that page is stored XORed with a fixed
 * keystream from headerMask: the bytes from HeaderMaskOffset for HeaderMaskLength bytes.
 * makeHeaderPage writes its fields in the clear and then masks that range. readHeaderFields
 * unmasks a copy of the range and reads the fields from that copy. The 40-byte password field is
 * also XORed with a mask built from the whole days of the creation date, and hasPasswordMask tells
 * whether such a mask can be built.
 */
#include "Header.h"

#include <cmath>
#include <cstring>

namespace jet4 {

// The keystream is computed on the first call into a function-local static, which C++11
// initialises once even under concurrent calls. Every later call returns the same array.
const std::array<std::uint8_t, HeaderMaskLength>& headerMask() {
    static const std::array<std::uint8_t, HeaderMaskLength> mask = [] {
        const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        std::uint8_t s[256];
        for (int i = 0; i < 256; ++i)
            s[i] = static_cast<std::uint8_t>(i);
        // Key scheduling: the identity permutation is stirred by the 4-byte key, used cyclically
        // through i % 4.
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key[i % 4]) & 0xFF;
            std::swap(s[i], s[j]);
        }
        std::array<std::uint8_t, HeaderMaskLength> out{};
        int i = 0, j = 0;
        // Each output byte takes the next keystream byte while i and j keep advancing through the
        // permutation.
        for (auto& b : out) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            b = s[(s[i] + s[j]) & 0xFF];
        }
        return out;
    }();
    return mask;
}

// The bounds are exactly the int32 range, so the double-to-int32 cast in passwordMask is defined
// for any date that passes.
bool hasPasswordMask(double creationDate) {
    // NaN fails both comparisons.
    return creationDate >= -2147483648.0 && creationDate < 2147483648.0;
}

std::array<std::uint8_t, 40> passwordMask(double creationDate) {
    std::array<std::uint8_t, 40> mask{};
    // floor comes before the cast, so negative dates round down. For example, 36526.75 gives 36526
    // and -0.5 gives -1, which is stored as 0xFFFFFFFF.
    auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(creationDate)));
    for (int k = 0; k < 10; ++k)
        put32(mask.data() + 4 * k, days);
    return mask;
}

Page makeHeaderPage(std::uint16_t codePage, std::uint16_t sortLcid, double creationDate) {
    Page page{};
    std::memcpy(page.data(), DatabaseHeader::Magic.data(), DatabaseHeader::Magic.size());
    // The signature and the zero byte after it (the page starts zeroed).
    std::memcpy(page.data() + DatabaseHeader::SignatureAt, DatabaseHeader::JetSignature.data(),
                DatabaseHeader::JetSignature.size());
    page[DatabaseHeader::VersionAt] = DatabaseHeader::VersionJet4;

    std::uint8_t* p = page.data();
    // Constant in every Jet 4 file examined; meaning unknown.
    const std::uint8_t lead[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(p + 0x18, lead, sizeof lead);
    put16(p + 0x3C, codePage);
    put32(p + 0x3E, 0);                     // no database key: pages are stored in the clear
    // With an empty password every byte is zero, so the stored field is the mask itself.
    auto mask = passwordMask(creationDate); // an empty password, stored XOR the mask
    std::memcpy(p + 0x42, mask.data(), mask.size());
    put16(p + 0x6E, sortLcid);
    p[0x70] = 0;
    p[0x71] = 0; // sort order version 0: the Access 2000-2007 flavour
    putDouble(p + 0x72, creationDate);
    // Masking must follow every write into the masked range, including the lead bytes at 0x18. The
    // tail at 0x98 and the bytes from 0xE00 are written afterwards, so they stay in the clear.
    const auto& stream = headerMask();
    for (std::size_t i = 0; i < HeaderMaskLength; ++i)
        p[HeaderMaskOffset + i] ^= stream[i];

    // Present in every Jet 4 file examined; meaning unknown.
    const std::uint8_t tail[8] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
    std::memcpy(p + 0x98, tail, sizeof tail);
    p[0xE00] = 0x01;
    p[0xE01] = 0x01;
    for (std::size_t i = 0xE02; i < 0x1000; i += 2)
        p[i + 1] = 0x01;
    return page;
}

HeaderFields readHeaderFields(const std::uint8_t* page0) {
    std::uint8_t plain[HeaderMaskLength];
    const auto& stream = headerMask();
    for (std::size_t i = 0; i < HeaderMaskLength; ++i)
        plain[i] = page0[HeaderMaskOffset + i] ^ stream[i];
    // Maps an absolute page offset into the unmasked copy, so 0x3C reads plain[0x3C -
    // HeaderMaskOffset]. Every field read below lies between 0x3C and 0x79, inside the masked
    // range.
    auto at = [&](std::size_t offset) { return plain + (offset - HeaderMaskOffset); };
    HeaderFields f;
    f.codePage = get16(at(0x3C));
    f.databaseKey = get32(at(0x3E));
    std::memcpy(f.password.data(), at(0x42), 40);
    f.sortLcid = get16(at(0x6E));
    f.sortVersion = *at(0x71);
    f.creationDate = getDouble(at(0x72));
    return f;
}

} // namespace jet4
