// velmora-db as its users run it: the shipped content round trip through mdbtools, and clean refusals of bad
// input that leave no output behind.
#include "MdbTools.h"

#include <content/SourceText.h>
#include <text/Gbk.h>

#include <Unit_DESCrypt.h>
#include <gtest/gtest.h>
#include <velmora/Settings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// A variable that is set but empty is returned as the empty string; only an unset one falls back.
std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}
std::string tool() {
    // Without VELMORA_BIN_DIR the tool is looked up under "bin", relative to the working
    // directory.
    return env("VELMORA_BIN_DIR", "bin") + "/velmora-db";
}
std::string contentDir() {
    return env("VELMORA_SOURCE_DIR", ".") + "/content";
}

// A copy of content/*.txt, so that the test reads the same text as the tool while people edit content/.
std::string snapshotContent(const TemporaryFolder& folder) {
    // CMakeLists.txt is skipped because it shares the .txt extension but holds no entries.
    fs::create_directory(folder.path("content"));
    for (const auto& item : fs::directory_iterator(contentDir()))
        if (item.path().extension() == ".txt" && item.path().filename() != "CMakeLists.txt")
            fs::copy_file(item.path(), folder.path("content/" + item.path().filename().string()));
    return folder.path("content");
}

CommandResult velmoraDb(const std::string& arguments) {
    // Only the tool path is quoted here; arguments go in as given, so each test quotes its own
    // paths.
    return runCommand("'" + tool() + "' " + arguments);
}

void writeText(const std::string& path, const std::string& text) {
    // Binary mode writes the bytes unchanged, with no newline translation; the temporary stream
    // closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

std::string entryText(int id, const std::string& title, const std::string& body) {
    // For example, entryText(43, "梦见狗", "黄狗") gives "[43] 梦见狗\n<p>黄狗</p>\n\n", the exact text dump
    // prints back.
    return "[" + std::to_string(id) + "] " + title + "\n<p>" + body + "</p>\n\n";
}

TEST(VelmoraDb, ContentRoundTripsThroughMdbtools) {
    TemporaryFolder folder;
    std::string db = folder.path("data.mdb");
    std::string sourceDir = snapshotContent(folder);
    CommandResult built = velmoraDb("build '" + sourceDir + "' -o '" + db + "'");
    ASSERT_EQ(built.exitCode, 0) << built.err;

    // Parses the same snapshot with the library's own reader to get the expected rows.
    auto sources = content::readSources(content::sourceFiles({sourceDir}));
    // std::map orders by id, so walking byId visits entries in ascending 编号, the order the rows
    // are checked in.
    std::map<std::int64_t, const content::SourceEntry*> byId;
    for (const auto& e : sources)
        byId[e.id] = &e;

    MdbJsonResult read = readWithMdbJson(db, "Article");
    ASSERT_EQ(read.errors, "");
    ASSERT_EQ(read.rows.size(), byId.size());
    auto expected = byId.begin();
    for (auto& row : read.rows) {
        const content::SourceEntry& e = *expected->second;
        // An ASSERT rather than an EXPECT: once the order slips, every later row would be compared
        // with the wrong entry.
        ASSERT_EQ(row["编号"], std::to_string(e.id)) << "rows must come in ascending 编号";
        EXPECT_EQ(row["标题"], e.title) << e.file << ":" << e.line;
        std::string plain;
        // The content cell is hex DES ciphertext under Settings::ContentKey; the plain bytes are
        // GBK, so they go back to UTF-8 before comparing with body(). A null cell decrypts as
        // empty.
        DesDecryptHex(row["内容"].value_or(""), Settings::ContentKey, plain);
        EXPECT_EQ(gbk::toUtf8(plain), e.body()) << e.file << ":" << e.line;
        ++expected;
    }
    CommandResult checked = velmoraDb("check '" + db + "'");
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
}

TEST(VelmoraDb, SameSourcesGiveTheSameBytes) {
    TemporaryFolder folder;
    std::string sourceDir = snapshotContent(folder);
    ASSERT_EQ(velmoraDb("build '" + sourceDir + "' -o '" + folder.path("a.mdb") + "'").exitCode, 0);
    ASSERT_EQ(velmoraDb("build '" + sourceDir + "' -o '" + folder.path("b.mdb") + "'").exitCode, 0);
    // cmp exits 0 only when the two files are byte for byte equal.
    EXPECT_EQ(runCommand("cmp '" + folder.path("a.mdb") + "' '" + folder.path("b.mdb") + "'").exitCode, 0);
}

TEST(VelmoraDb, ArticleCarriesItsFieldProperties) {
    TemporaryFolder folder;
    writeText(folder.path("a.txt"), entryText(1, "梦见猫", "猫"));
    ASSERT_EQ(velmoraDb("build '" + folder.path("a.txt") + "' -o '" + folder.path("x.mdb") + "'").exitCode,
              0);
    CommandResult props = runCommand("mdb-prop '" + folder.path("x.mdb") + "' Article");
    EXPECT_EQ(props.err, "");
    // The three properties must appear as one contiguous block, in column order 编号, 标题, 内容.
    const char* expected = "name: 编号\n\tRequired: yes\n\n"
                           "name: 标题\n\tAllowZeroLength: yes\n\tUnicodeCompression: yes\n\tRequired: no\n\n"
                           "name: 内容\n\tAllowZeroLength: yes\n\tRequired: no\n";
    EXPECT_NE(props.out.find(expected), std::string::npos) << props.out;
    CommandResult schema = runCommand("mdb-schema '" + folder.path("x.mdb") + "' postgres");
    // SERIAL in the postgres rendering marks 编号 as an auto-number column.
    EXPECT_NE(schema.out.find("\"编号\"\t\t\tSERIAL NOT NULL"), std::string::npos) << schema.out;
    EXPECT_NE(schema.out.find("PRIMARY KEY (\"编号\")"), std::string::npos) << schema.out;
}

TEST(VelmoraDb, DumpPrintsTheDecipheredEntry) {
    TemporaryFolder folder;
    writeText(folder.path("a.txt"), entryText(42, "梦见猫", "一只白猫") + entryText(43, "梦见狗", "黄狗"));
    ASSERT_EQ(velmoraDb("build '" + folder.path("a.txt") + "' -o '" + folder.path("x.mdb") + "'").exitCode,
              0);
    CommandResult dump = velmoraDb("dump '" + folder.path("x.mdb") + "' 43");
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.out, "[43] 梦见狗\n<p>黄狗</p>\n\n");
    CommandResult missing = velmoraDb("dump '" + folder.path("x.mdb") + "' 44");
    // An absent 编号 fails with exit code 1 and names the number on stderr.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no entry with 编号 44"), std::string::npos);
}

TEST(VelmoraDb, RefusesBadInputAndLeavesNoOutput) {
    const std::string ok = entryText(1, "梦见猫", "猫");
    const struct {
        const char* what;
        std::map<std::string, std::string> files; // name -> text, written to the folder
        std::string arguments;                    // {dir} stands for the folder
        int exitCode;
        std::string message;
    } cases[] = {
        {"missing source",
         {},
         "build {dir}/none.txt -o {dir}/out.mdb",
         1,
         "{dir}/none.txt: no such file or folder"},
        {"malformed source",
         {{"a.txt", "[1] 梦见猫\n\n"}},
         "build {dir}/a.txt -o {dir}/out.mdb",
         1,
         "{dir}/a.txt:1: entry [1] has no body"},
        {"title over 250",
         {{"a.txt", entryText(1, std::string(251, 'x'), "x")}},
         "build {dir}/a.txt -o {dir}/out.mdb",
         1,
         "{dir}/a.txt:1: entry [1]: the title has 251 characters"},
        {"text GBK cannot hold",
         {{"a.txt", ok + entryText(2, "梦见", "\xE0\xB8\x81")}},
         "build {dir}/a.txt -o {dir}/out.mdb",
         1,
         "{dir}/a.txt:5: entry [2]: body: GBK cannot hold"},
        {"repeated 编号",
         {{"a.txt", ok}, {"b.txt", ok}},
         "build {dir}/a.txt {dir}/b.txt -o {dir}/out.mdb",
         1,
         "{dir}/b.txt:1: entry [1] repeats the 编号 of the entry at {dir}/a.txt:1"},
        {"output folder missing",
         {{"a.txt", ok}},
         "build {dir}/a.txt -o {dir}/no/such/out.mdb",
         1,
         "cannot create a file in {dir}/no/such"},
        {"output is a folder",
         {{"a.txt", ok}, {"out.mdb/keep", ""}},
         "build {dir}/a.txt -o {dir}/out.mdb",
         1,
         "cannot replace {dir}/out.mdb"},
        {"no output named", {{"a.txt", ok}}, "build {dir}/a.txt", 2, "usage: velmora-db build"},
        {"check of a missing file", {}, "check {dir}/none.mdb", 1, "cannot open {dir}/none.mdb"},
        {"check of a text file",
         {{"a.txt", ok}},
         "check {dir}/a.txt",
         1,
         "not a whole number of 4096-byte pages"},
        {"synth without rows", {}, "synth -o {dir}/out.mdb", 2, "usage: velmora-db synth"},
        {"find without a file", {}, "find 猫", 2, "velmora-db find: usage: velmora-db find"},
        {"find in a missing file",
         {},
         "find 猫 {dir}/none.mdb",
         1,
         "velmora-db find: the database file {dir}/none.mdb"},
        {"unknown command", {}, "frobnicate", 2, "unknown command"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        // Replaces every {dir} with the folder path, so "build {dir}/none.txt" becomes "build
        // <folder>/none.txt"; the paths are unquoted.
        auto expand = [&](std::string s) {
            for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;)
                s.replace(at, 5, folder.path());
            return s;
        };
        for (const auto& [name, text] : c.files) {
            // A name with a slash gets its parent folder; with empty text only that folder is
            // made, so "out.mdb/keep" leaves out.mdb as an empty folder.
            fs::create_directories(fs::path(folder.path(name)).parent_path());
            if (name.find('/') == std::string::npos || !text.empty())
                writeText(folder.path(name), text);
        }
        // The entry count is taken after setup, so any file the failed command leaves behind
        // raises the count afterwards.
        auto before = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
        CommandResult r = velmoraDb(expand(c.arguments));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        // The expected message only has to appear somewhere in stderr.
        EXPECT_NE(r.err.find(expand(c.message)), std::string::npos) << c.what << ": " << r.err;
        // In the "output is a folder" case out.mdb is a folder, not a regular file, so this check
        // still holds there.
        EXPECT_FALSE(fs::is_regular_file(folder.path("out.mdb"))) << c.what;
        auto after = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
        EXPECT_EQ(after, before) << c.what << ": a file was left behind";
    }
}

TEST(VelmoraDb, FailedBuildKeepsTheEarlierFile) {
    TemporaryFolder folder;
    writeText(folder.path("out.mdb"), "earlier");
    // This entry has a title but no body, so the build must fail.
    writeText(folder.path("a.txt"), "[1] 梦见猫\n");
    CommandResult r = velmoraDb("build '" + folder.path("a.txt") + "' -o '" + folder.path("out.mdb") + "'");
    EXPECT_EQ(r.exitCode, 1);
    std::ifstream in(folder.path("out.mdb"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The failed build must leave the earlier file's content untouched.
    EXPECT_EQ(text, "earlier");
}

TEST(VelmoraDb, SynthWritesACheckableDatabase) {
    TemporaryFolder folder;
    CommandResult made = velmoraDb("synth --rows 500 -o '" + folder.path("s.mdb") + "'");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    CommandResult checked = velmoraDb("check '" + folder.path("s.mdb") + "'");
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    // 500 rows asked for yet 526 reported, across 5 tables; the text after "rows" is not checked.
    EXPECT_NE(checked.out.find("ok (5 tables, 526 rows"), std::string::npos) << checked.out;
}

} // namespace
