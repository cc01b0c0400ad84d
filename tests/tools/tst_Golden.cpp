// The system tables of a built file against those of a database that Jet itself created (empty-jet4.mdb):
// byte for byte, except page numbers, dates, row counts and the fields Jet leaves uninitialised.
#include "EdgeCases.h"

#include <jet4/Reader.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

jet4::JetFile jetMade() {
    const char* folder = std::getenv("VELMORA_JET_FIXTURES");
    return jet4::JetFile::load(std::string(folder ? folder : "tests/fixtures/jet4") + "/empty-jet4.mdb");
}

jet4::JetFile ours() {
    EdgeCase one{"one", {{31448, "梦见母亲", "3008CC0F0313418747D3423264FB41D7"}}};
    return jet4::JetFile(writeEdgeCase(one));
}

// The definition's bytes with the fields that legitimately differ set to zero.
std::vector<std::uint8_t> comparable(const jet4::TableDef& t) {
    std::vector<std::uint8_t> b(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(t.length));
    auto clear = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < b.size(); ++i)
            b[i] = 0;
    };
    clear(0x10, 0x14); // row count
    clear(0x19, 0x28); // uninitialised in Jet's files
    clear(0x37, 0x3F); // usage map references (page numbers)
    std::size_t pos = 63;
    for (std::uint32_t i = 0; i < t.realCount; ++i, pos += 12)
        clear(pos + 4, pos + 8); // row count per index
    for (const auto& c : t.columns) {
        if (!c.isFixed())
            clear(pos + 21, pos + 23); // Jet leaves a variable column's fixed offset uninitialised
        pos += 25;
    }
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        pos += 2 + jet4::get16(&t.bytes[pos]);
    for (std::uint32_t i = 0; i < t.realCount; ++i, pos += 52) {
        for (std::size_t k = t.realIndexes[i].columns.size(); k < 10; ++k)
            clear(pos + 6 + 3 * k, pos + 7 + 3 * k); // order byte of an unused column slot: uninitialised
        clear(pos + 34, pos + 46);                   // usage map, root page, and 4 uninitialised bytes
    }
    pos += 28 * t.logicalCount;
    for (std::uint32_t i = 0; i < t.logicalCount; ++i)
        pos += 2 + jet4::get16(&t.bytes[pos]);
    for (std::size_t i = 0; i < t.longValueMaps.size(); ++i, pos += 10)
        clear(pos + 2, pos + 10); // long-value usage maps
    return b;
}

std::string hexDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "first difference at offset " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " +
                   std::to_string(b[i]);
    return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

TEST(Golden, SystemTableDefinitionsMatchJets) {
    jet4::JetFile jet = jetMade(), built = ours();
    const char* names[] = {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"};
    for (std::uint32_t page = 2; page <= 5; ++page) {
        auto a = comparable(jet4::readTableDef(jet, page));
        auto b = comparable(jet4::readTableDef(built, page));
        EXPECT_EQ(a, b) << names[page - 2] << ": " << hexDiff(a, b);
    }
}

// Rows of a table as raw bytes, in storage order, with the given byte ranges cleared.
std::vector<std::vector<std::uint8_t>> rawRows(const jet4::JetFile& file, std::uint32_t page,
                                               std::vector<std::pair<std::size_t, std::size_t>> ignore) {
    std::vector<std::vector<std::uint8_t>> out;
    jet4::TableDef t = jet4::readTableDef(file, page);
    for (const auto& r : jet4::tableRows(file, t)) {
        std::vector<std::uint8_t> bytes(r.bytes, r.bytes + r.size);
        for (auto [from, to] : ignore)
            for (std::size_t i = from; i < to && i < bytes.size(); ++i)
                bytes[i] = 0;
        out.push_back(bytes);
    }
    return out;
}

TEST(Golden, CatalogRowsMatchJetsApartFromDates) {
    // Row bytes: 2-byte column count, then the fixed area: DateCreate at 10, DateUpdate at 18.
    auto jet = rawRows(jetMade(), 2, {{2 + 10, 2 + 26}});
    auto built = rawRows(ours(), 2, {{2 + 10, 2 + 26}});
    ASSERT_EQ(jet.size(), 8u);
    ASSERT_EQ(built.size(), 9u); // Jet's eight, then Article
    for (std::size_t i = 0; i < jet.size(); ++i)
        EXPECT_EQ(jet[i], built[i]) << "catalog row " << i << ": " << hexDiff(jet[i], built[i]);
}

TEST(Golden, AccessEntriesMatchJets) {
    auto jet = rawRows(jetMade(), 3, {});
    auto built = rawRows(ours(), 3, {});
    ASSERT_EQ(jet.size(), 16u);
    ASSERT_EQ(built.size(), 17u); // Jet's sixteen, then Article's
    for (std::size_t i = 0; i < jet.size(); ++i)
        EXPECT_EQ(jet[i], built[i]) << "access entry " << i << ": " << hexDiff(jet[i], built[i]);
}

TEST(Golden, HeaderPageMatchesJetsOutsideTheMaskedFields) {
    jet4::JetFile jet = jetMade(), built = ours();
    // Bytes 0x18..0x97 are masked and hold the date and sort order; everything else on page 0 is fixed.
    for (std::size_t i = 0; i < jet4::PageSize; ++i) {
        if (i >= 0x18 && i < 0x98)
            continue;
        ASSERT_EQ(jet.page(0)[i], built.page(0)[i]) << "page 0 offset " << i;
    }
}

} // namespace
