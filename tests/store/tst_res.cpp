/*
 * Tests how the store copies an embedded resource out to a file and how it provisions the database
 * file from it. SaveResourceToFile is checked for matching name and type without regard to case,
 * for writing exactly the embedded bytes, and for replacing a longer existing file. Its failures
 * must throw StoreError with a message that names the missing resource or the target path, and a
 * failed lookup must leave no file behind. provisionDatabaseFile writes the embedded database only
 * where databaseFileExists reports no file, and throws when a folder holds the name.
 */
#include "StoreError.h"
#include "StoreFixture.h"
#include "res.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

// This test carries two resources (tests/store/CMakeLists.txt): the database that the build makes, as
// MDB/DATA, and a small text as Txt/Note.
namespace {

using StoreFixture::readFile;
using StoreFixture::TemporaryFolder;
using StoreFixture::writeFile;

TEST(SaveResourceToFile, FindsTheResourceWithoutRegardToCaseAndWritesItByteForByte) {
    const char* const spellings[][2] = {{"data", "mdb"}, {"DATA", "MDB"}, {"Data", "Mdb"}};
    // The expected bytes come straight from the embedded data, so each written copy is compared
    // with the resource itself rather than with another written file.
    const EmbeddedResource database = findEmbeddedResource("DATA", "MDB");
    ASSERT_NE(database.data, nullptr);
    const std::vector<std::uint8_t> expected(database.data, database.data + database.size);
    TemporaryFolder folder;
    // Each spelling pair goes through the same lookup, so any one of them resolving to another
    // resource or to nothing makes its file differ from `expected`.
    for (const auto& spelling : spellings) {
        const std::string file = folder.file(std::string("out-") + spelling[0] + ".mdb");
        SaveResourceToFile(spelling[0], spelling[1], file);
        EXPECT_EQ(readFile(file), expected) << spelling[0] << "/" << spelling[1];
    }
    // The embedded database is a Jet 4 file: page 0 starts with the signature and holds version 1.
    ASSERT_GT(expected.size(), 4096u);
    EXPECT_EQ(expected.size() % 4096, 0u);
    // Bytes 4 to 18 are the 15 characters of the signature, which is why the range ends at begin()
    // + 19.
    EXPECT_EQ(std::string(expected.begin() + 4, expected.begin() + 19), "Standard Jet DB");
    EXPECT_EQ(expected[0x14], 1);
}

TEST(SaveResourceToFile, ReplacesAnExistingFile) {
    TemporaryFolder folder;
    const std::string file = folder.file("note.txt");
    // The old file is 100000 bytes, far longer than the note, so a write that kept the old length
    // would leave trailing 'x' bytes and fail the comparison below.
    writeFile(file, std::vector<std::uint8_t>(100000, 'x'));
    SaveResourceToFile("note", "txt", file);
    const EmbeddedResource note = findEmbeddedResource("Note", "Txt");
    EXPECT_EQ(readFile(file), std::vector<std::uint8_t>(note.data, note.data + note.size));
}

TEST(SaveResourceToFile, FailsWithAClearMessage) {
    TemporaryFolder folder;
    // A folder named data.mdb makes the third case's target impossible to open as a file.
    std::filesystem::create_directory(folder.path() / "data.mdb");
    struct Case {
        const char* name;
        const char* type;
        std::string file;
        const char* says;
    };
    // The first two cases fail on lookup (no resource of that name and type), so their message
    // must say "no resource"; the last two fail on writing, so theirs must name the target path.
    const Case cases[] = {
        {"data", "txt", folder.file("a.mdb"), "no resource"},
        {"nothing", "mdb", folder.file("a.mdb"), "no resource"},
        {"data", "mdb", folder.file("data.mdb"), "data.mdb"}, // a folder of that name
        {"data", "mdb", folder.file("missing/data.mdb"), "missing/data.mdb"},
    };
    for (const Case& c : cases) {
        try {
            SaveResourceToFile(c.name, c.type, c.file);
            // Reached only when no exception was thrown; an exception of any other type escapes
            // the catch and gtest reports the test as failed.
            ADD_FAILURE() << c.name << " " << c.file << " did not fail";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Both failed lookups targeted a.mdb, so no file may have been created before the lookup
    // failed.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.mdb"));
}

TEST(Provisioning, WritesTheEmbeddedDatabaseOnlyWhereNoFileIs) {
    TemporaryFolder folder;
    const std::string fresh = folder.file("fresh.mdb");
    const std::string present = folder.file("present.mdb");
    const std::string empty = folder.file("empty.mdb");
    const std::string link = folder.file("link.mdb");
    writeFile(present, {1, 2, 3});
    writeFile(empty, {});
    // A symbolic link to `present` checks that a link counts as an existing file and is neither
    // followed to a rewrite nor replaced.
    std::filesystem::create_symlink(present, link);

    EXPECT_FALSE(databaseFileExists(fresh));
    provisionDatabaseFile(fresh);
    EXPECT_TRUE(databaseFileExists(fresh));
    const EmbeddedResource database = findEmbeddedResource("data", "mdb");
    EXPECT_EQ(readFile(fresh), std::vector<std::uint8_t>(database.data, database.data + database.size));

    // A file that exists is used as it is, whatever it holds.
    for (const std::string& file : {present, empty, link}) {
        // For `link`, reading follows the link, so `before` holds the bytes of `present`.
        const std::vector<std::uint8_t> before = readFile(file);
        EXPECT_TRUE(databaseFileExists(file)) << file;
        provisionDatabaseFile(file);
        EXPECT_EQ(readFile(file), before) << file;
    }
}

TEST(Provisioning, AFolderOfThatNameIsNoDatabaseFile) {
    TemporaryFolder folder;
    const std::string path = folder.file("data.mdb");
    std::filesystem::create_directory(path);
    EXPECT_FALSE(databaseFileExists(path));
    EXPECT_THROW(provisionDatabaseFile(path), StoreError);
    // The failed provisioning must leave the folder in place rather than remove or replace it.
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace
