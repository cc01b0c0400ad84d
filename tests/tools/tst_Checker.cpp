// The structural checker accepts the Jet- and Access-made fixtures and rejects damaged copies of a built file
// with a message that says what is wrong.
#include "EdgeCases.h"

#include <jet4/Checker.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Relative paths resolve against the working directory, so without the variable the tests must run
// from the source root.
std::string jetFixtures() {
    const char* folder = std::getenv("VELMORA_JET_FIXTURES");
    return folder ? folder : "tests/fixtures/jet4";
}

TEST(Checker, AcceptsFilesMadeByJetAndAccess) {
    int files = 0;
    // directory_iterator throws if the folder is missing, which fails the test rather than
    // skipping it.
    for (const auto& item : std::filesystem::directory_iterator(jetFixtures())) {
        if (item.path().extension() != ".mdb")
            continue; // the folder's README and licence
        ++files;
        jet4::CheckResult r = jet4::checkDatabase(jet4::JetFile::load(item.path()));
        // Only the first problem is printed, to keep the message short when one fault causes many.
        EXPECT_TRUE(r.ok()) << item.path() << ": " << (r.problems.empty() ? "" : r.problems.front());
        EXPECT_GT(r.rows, 0u) << item.path();
    }
    // Guards against passing with no fixture checked at all.
    EXPECT_GT(files, 0) << "no .mdb file in " << jetFixtures();
}

// A built file with two index levels and memos of every storage kind, and where its parts lie.
struct Built {
    // tdef is the page of Article's table definition, dataPage the first page of its owned map,
    // mapPage the page holding the owned map's row, and root and firstLeaf the root and first leaf
    // of its second real index.
    Bytes bytes;
    std::uint32_t tdef = 0, dataPage = 0, mapPage = 0, firstLeaf = 0, root = 0;
    std::size_t singleMemoSlot = 0, chainMemoSlot = 0; // file offsets of 12-byte memo headers
    std::uint32_t singleMemoRow = 0;                   // pg_row of the one-row memo

    static Built make() {
        std::vector<jet4::ArticleRow> rows;
        for (std::int32_t i = 1; i <= 450; ++i) {
            // Bodies cycle by id through 400, 2500 and 20 characters (id 1 gives 400, id 2 gives
            // 2500, id 3 gives 20), so the 450 rows hold memos of different lengths.
            std::string body(i % 3 == 0 ? 20 : i % 3 == 1 ? 400 : 2500, 'A');
            rows.push_back({i, "title " + std::to_string(i), body});
        }
        Built b;
        b.bytes = writeEdgeCase({"base", rows});
        jet4::JetFile f(b.bytes);
        for (const auto& e : jet4::readCatalog(f))
            if (e.name == "Article")
                b.tdef = static_cast<std::uint32_t>(e.id);
        jet4::TableDef t = jet4::readTableDef(f, b.tdef);
        b.dataPage = jet4::readUsageMap(f, t.ownedMap).front();
        // ownedMap packs a page number above a one-byte row index, so shifting out the low 8 bits
        // gives the page.
        b.mapPage = t.ownedMap >> 8;
        b.root = t.realIndexes[1].root;
        const std::uint8_t* root = f.page(b.root);
        std::size_t firstEntry = 0;
        // Each bit of the root's bitmap at 0x1B marks where an entry ends within the entry area at
        // 0x1E0. The first set bit is the end of the first entry, whose last 4 bytes hold its
        // child page big-endian.
        while (!(root[0x1B + firstEntry / 8] & (1 << (firstEntry % 8))))
            ++firstEntry;
        b.firstLeaf = jet4::get32be(root + 0x1E0 + firstEntry - 4);
        // Page 0 starts the file's bytes, so a pointer minus `base` is a file offset.
        const std::uint8_t* base = f.page(0);
        for (const auto& r : jet4::tableRows(f, t)) {
            auto [slot, size] = jet4::variableSlot(*t.column(2), r);
            // Byte 3 of a memo header is its storage type; the first row of type 0x40 (one LVAL
            // row) and the first of type 0x00 (a chain) are kept, and the pg_row of the one-row
            // memo is at header offset 4.
            if (slot[3] == 0x40 && !b.singleMemoSlot) {
                b.singleMemoSlot = static_cast<std::size_t>(slot - base);
                b.singleMemoRow = jet4::get32(slot + 4);
            }
            if (slot[3] == 0x00 && !b.chainMemoSlot)
                b.chainMemoSlot = static_cast<std::size_t>(slot - base);
        }
        return b;
    }
    // Turns a page number and an offset within it into a file offset, as every damage below needs.
    std::size_t at(std::uint32_t page, std::size_t offset) const { return page * jet4::PageSize + offset; }
};

const Built& built() {
    // Built once and shared by all tests; the tests only ever change copies of its bytes.
    static const Built b = Built::make();
    return b;
}

TEST(Checker, AcceptsTheBuiltFile) {
    jet4::CheckResult r = jet4::checkDatabase(jet4::JetFile(built().bytes));
    for (const auto& p : r.problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(r.rows, 450u + 9 + 17);
}

// Each damage is applied to a fresh copy of the built file, and its expected text may appear in
// any of the reported problems, not only the first.
TEST(Checker, RejectsDamagedCopies) {
    const Built& b = built();
    const struct {
        const char* damage;
        std::function<void(Bytes&)> apply;
        const char* expected;
    } cases[] = {
        {"file cut short", [](Bytes& f) { f.resize(f.size() - 100); },
         "not a whole number of 4096-byte pages"},
        {"magic", [](Bytes& f) { f[0] = 0x7F; }, "does not start with 00 01 00 00"},
        {"version", [](Bytes& f) { f[0x14] = 0x00; }, "not 1 (Jet 4)"},
        {"database key", [](Bytes& f) { f[0x3E] ^= 0x5A; }, "database key is not 0"},
        {"password", [](Bytes& f) { f[0x42] ^= 0x41; }, "a password is set"},
        {"creation date", [](Bytes& f) { f[0x79] ^= 0x3F; }, "is no date"},
        {"page byte 1", [&](Bytes& f) { f[b.at(b.dataPage, 1)] = 0; }, "byte 1 is 0"},
        {"data page free space", [&](Bytes& f) { f[b.at(b.dataPage, 2)] ^= 0x01; }, "free space field"},
        {"row offset", [&](Bytes& f) { f[b.at(b.dataPage, 15)] = 0x00; }, "is outside"},
        {"rows on a page", [&](Bytes& f) { jet4::put16(&f[b.at(b.dataPage, 12)], 256); },
         "rows a page can hold"},
        {"row count", [&](Bytes& f) { f[b.at(b.tdef, 0x10)] ^= 0x01; }, "row count field"},
        {"tdef_len", [&](Bytes& f) { f[b.at(b.tdef, 8)] ^= 0x02; }, "tdef_len"},
        {"autonumber", [&](Bytes& f) { f[b.at(b.tdef, 0x14)] ^= 0x01; }, "AutoNumber counter"},
        {"owned map",
         [&](Bytes& f) {
             // In the owned map's row, a 4-byte start page sits at offset 1 and the bitmap starts
             // at offset 5. Flipping the bit of dataPage clears it, because that page is listed in
             // the map.
             jet4::JetFile j(f);
             auto spans = jet4::rowSpans(j.page(b.mapPage), b.mapPage);
             std::size_t row = b.at(b.mapPage, spans[jet4::readTableDef(j, b.tdef).ownedMap & 0xFF].start);
             std::uint32_t start = jet4::get32(&f[row + 1]);
             std::uint32_t bit = b.dataPage - start;
             f[row + 5 + bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
         },
         "missing from the owned map"},
        {"global map",
         [&](Bytes& f) {
             // Page 1's first row is found through the offset stored at byte 14 of the page; here
             // the bitmap is indexed by the page number itself.
             std::size_t row = b.at(1, jet4::get16(&f[b.at(1, 14)]));
             f[row + 5 + b.dataPage / 8] ^= static_cast<std::uint8_t>(1 << (b.dataPage % 8));
         },
         "marked free in the global usage map"},
        {"memo type", [&](Bytes& f) { f[b.singleMemoSlot + 3] = 0x20; }, "unknown type"},
        {"memo length", [&](Bytes& f) { f[b.singleMemoSlot] ^= 0x04; }, "length field"},
        {"memo chain link",
         [&](Bytes& f) {
             // A chain memo's header holds the first LVAL row at offset 4, and the first 4 bytes
             // of each chain row link to the next. Zeroing that link ends the chain after one
             // chunk, so it yields fewer bytes than the header's length says.
             std::uint32_t first = jet4::get32(&f[b.chainMemoSlot + 4]);
             jet4::JetFile j(f);
             auto spans = jet4::rowSpans(j.page(first >> 8), first >> 8);
             jet4::put32(&f[b.at(first >> 8, spans[first & 0xFF].start)], 0);
         },
         "the length field says"},
        {"LVAL mark", [&](Bytes& f) { f[b.at(b.singleMemoRow >> 8, 4)] = 'X'; }, "not on an LVAL page"},
        {"leaf link", [&](Bytes& f) { f[b.at(b.firstLeaf, 0x10)] ^= 0x01; }, "links to"},
        {"leaf free space", [&](Bytes& f) { f[b.at(b.firstLeaf, 2)] ^= 0x01; }, "index page free space"},
        {"index order",
         [&](Bytes& f) {
             // Swap the first two 9-byte entries of the first leaf.
             std::size_t e = b.at(b.firstLeaf, 0x1E0);
             // Swapping two whole 9-byte entries keeps every entry well formed and breaks only
             // their order.
             for (int i = 0; i < 9; ++i)
                 std::swap(f[e + i], f[e + 9 + i]);
         },
         "out of order"},
        {"index key", [&](Bytes& f) { f[b.at(b.firstLeaf, 0x1E0 + 4)] ^= 0x40; }, "has key"},
        {"index pointer", [&](Bytes& f) { f[b.at(b.firstLeaf, 0x1E0 + 8)] = 0xF0; }, "holds no row"},
        {"index root", [&](Bytes& f) { f[b.at(b.root, 0)] = 0x01; }, "not an index page of this table"},
        {"catalog parent",
         [&](Bytes& f) {
             // A catalog entry's row bytes point into the file's pages, so subtracting page 0
             // gives the file offset of the entry.
             jet4::JetFile j(f);
             for (const auto& e : jet4::readCatalog(j))
                 if (e.name == "Article")
                     f[static_cast<std::size_t>(e.row.bytes - j.page(0)) + 2 + 4] ^= 0x01;
         },
         "is not the Tables container"},
    };
    for (const auto& c : cases) {
        Bytes damaged = b.bytes;
        c.apply(damaged);
        // Each copy starts from the untouched bytes, so one damage never hides or adds to another.
        jet4::CheckResult r = jet4::checkDatabase(jet4::JetFile(damaged));
        bool found = false;
        for (const auto& p : r.problems)
            found = found || p.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << c.damage << ": expected \"" << c.expected << "\", got "
                           << (r.problems.empty() ? "no problem" : r.problems.front());
    }
}

// Random damage must give a verdict, never a crash or an escaped exception.
TEST(Checker, SurvivesRandomDamage) {
    // A fixed seed makes every run apply the same 400 damages, so a failure can be repeated.
    std::mt19937 random(20101007);
    const Bytes& base = built().bytes;
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = base;
        // Each round damages one page only: 1 to 8 random bytes at random offsets inside it.
        std::uint32_t page = random() % (damaged.size() / jet4::PageSize);
        for (int k = 0, n = 1 + random() % 8; k < n; ++k)
            damaged[page * jet4::PageSize + random() % jet4::PageSize] = static_cast<std::uint8_t>(random());
        // The result is not inspected; the test passes as long as every call returns.
        jet4::checkDatabase(jet4::JetFile(damaged));
    }
}

} // namespace
