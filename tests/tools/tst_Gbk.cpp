/*
 * Tests the `gbk` converters against fixed UTF-8/GBK pairs. Each pair must come out the same from
 * the strict and the lossy encoder, and must come back unchanged through toUtf8. Further cases
 * cover text neither side can hold: the strict encoder's error message, the lossy encoder's '?'
 * marks, and the decoder's replacement characters.
 */
#include <text/Gbk.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Both sides are C strings, so a pair ends at its first NUL byte; the empty pair checks that empty
// input gives empty output.
struct Pair {
    const char* utf8;
    const char* gbk;
};

// GBK codes from the code page 936 table (A1A1 ideographic space row, B0A1 啊 the first level-1 hanzi).
const Pair RoundTrips[] = {
    {"", ""},
    {"abc 123", "abc 123"},
    {"\xE5\x95\x8A", "\xB0\xA1"},                     // 啊
    {"\xE6\xA2\xA6\xE8\xA7\x81", "\xC3\xCE\xBC\xFB"}, // 梦见
    {"\xE4\xB8\x80", "\xD2\xBB"},                     // 一 (U+4E00)
    {"\xEF\xBC\x8C", "\xA3\xAC"},                     // full-width comma
    {"<p>\xE6\xA2\xA6</p>\r\n", "<p>\xC3\xCE</p>\r\n"},
};

TEST(Gbk, ConvertsBothWays) {
    // Strict and lossy must agree on text GBK can hold, so the lossy encoder may add '?' only
    // where a character is not held.
    for (const Pair& p : RoundTrips) {
        EXPECT_EQ(gbk::fromUtf8(p.utf8), p.gbk) << p.utf8;
        EXPECT_EQ(gbk::fromUtf8Lossy(p.utf8), p.gbk) << p.utf8;
        EXPECT_EQ(gbk::toUtf8(p.gbk), p.utf8) << p.utf8;
    }
}

// Only a substring of each message is checked. Characters count from 1 and byte offsets from 0: in
// "ab" plus the emoji, the emoji is character 3 at byte offset 2, and after a three-byte hanzi the
// Thai letter is character 2 at byte offset 3.
TEST(Gbk, StrictConversionNamesTheCharacterAndItsPosition) {
    // U+1F600 (an emoji) and U+0E01 (Thai) are outside GBK.
    const struct {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"ab\xF0\x9F\x98\x80", "U+1F600) at character 3 (byte offset 2)"},
        {"\xE6\xA2\xA6\xE0\xB8\x81x", "U+0E01) at character 2 (byte offset 3)"},
        {"a\xFFz", "invalid UTF-8 byte 0xFF at character 2 (byte offset 1)"},
        {"a\xE6\xA2", "invalid UTF-8 byte 0xE6 at character 2 (byte offset 1)"},
    };
    for (const auto& c : cases) {
        try {
            gbk::fromUtf8(c.utf8);
            // ADD_FAILURE does not return, so the loop goes on to the remaining cases.
            ADD_FAILURE() << "no exception for " << c.expected;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// One '?' stands for each unheld character, so the four-byte emoji gives a single '?', while each
// ill-formed byte gets its own: the cut-off "\xE6\xA2" gives two.
TEST(Gbk, LossyConversionMarksEachUnheldCharacter) {
    EXPECT_EQ(gbk::fromUtf8Lossy("a\xF0\x9F\x98\x80"
                                 "b\xE0\xB8\x81"),
              "a?b?");
    EXPECT_EQ(gbk::fromUtf8Lossy("\xFF\xE6\xA2\xA6"), "?\xC3\xCE");
    EXPECT_EQ(gbk::fromUtf8Lossy("x\xE6\xA2"), "x??");
}

// Invalid GBK bytes come out as U+FFFD, three bytes in UTF-8, and the bytes around them are kept.
TEST(Gbk, InvalidGbkBecomesReplacementCharacters) {
    EXPECT_EQ(gbk::toUtf8("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(gbk::toUtf8("\xC3\xCE\xC3"), "\xE6\xA2\xA6\xEF\xBF\xBD"); // a lead byte cut off at the end
}

} // namespace
