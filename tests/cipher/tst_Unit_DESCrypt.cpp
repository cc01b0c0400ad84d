/*
 * Checks the DES block cipher and its hex helpers against published known-answer vectors and
 * against properties such as the round trip, ignored parity bits and key folding. MakeSubKeys
 * fills the shared SubKeys schedule in encryption or decryption order, and DesBlock enciphers one
 * 8-byte block with whatever schedule is there at that moment; run therefore always builds the
 * schedule first. DesEncryptHex and DesDecryptHex take a key text, fold it into an 8-byte key with
 * FoldKey, and work a block at a time. Deciphering gives an empty result for malformed hex and
 * ends the result at the first zero byte.
 */
#include "Sp80017Vectors.h"
#include "Unit_DESCrypt.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>

namespace {

// Reads the first 16 hex digits as 8 bytes, two digits per byte; "0101010101010101" gives eight
// 0x01 bytes.
DesBlockBytes fromHex(std::string_view hex) {
    DesBlockBytes out{};
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return out;
}

// Overwrites the shared schedule on each call; encryptionOrder false gives decryption.
DesBlockBytes run(const DesKey& key, bool encryptionOrder, const DesBlockBytes& input) {
    MakeSubKeys(key, encryptionOrder);
    DesBlockBytes output{};
    DesBlock(input, output);
    return output;
}

// Keeps the low 8 bits of each generator output; the fixed seeds the callers pass make every run
// use the same keys and blocks.
std::array<std::uint8_t, 8> randomBytes(std::mt19937& rng) {
    std::array<std::uint8_t, 8> bytes;
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// A key text whose folded key is `key`: character i lands in byte i mod 8, so byte 0 comes last.
std::string keyTextFor(const DesKey& key) {
    std::string text;
    // i runs 1..8, so i % 8 is 1..7 and then 0: the text is key[1]..key[7] followed by key[0].
    for (std::size_t i = 1; i <= 8; ++i)
        text.push_back(static_cast<char>(key[i % 8]));
    return text;
}

std::string decipher(const std::string& hex, const std::string& keyText) {
    // Starts non-empty, so a test can see that DesDecryptHex overwrote the result, for example
    // with an empty string.
    std::string result = "untouched";
    DesDecryptHex(hex, keyText, result);
    return result;
}

// Seven characters, so byte 0 of its folded key stays zero, as the FoldKey cases show.
const std::string Key = "9081726";

} // namespace

// Each instance takes one whole table as a span and loops over all its rows.
class KnownAnswerTest : public testing::TestWithParam<std::span<const KnownAnswer>> {};

TEST_P(KnownAnswerTest, EncryptionOrderGivesCiphertext) {
    for (const auto& v : GetParam())
        EXPECT_EQ(run(fromHex(v.key), true, fromHex(v.plaintext)), fromHex(v.ciphertext)) << "key " << v.key;
}

TEST_P(KnownAnswerTest, DecryptionOrderGivesPlaintext) {
    for (const auto& v : GetParam())
        EXPECT_EQ(run(fromHex(v.key), false, fromHex(v.ciphertext)), fromHex(v.plaintext)) << "key " << v.key;
}

// One instance per table, so a failure names the table by its index.
INSTANTIATE_TEST_SUITE_P(Sp80017, KnownAnswerTest,
                         testing::Values(std::span<const KnownAnswer>(VariablePlaintext),
                                         std::span<const KnownAnswer>(VariableKey),
                                         std::span<const KnownAnswer>(PermutationOperation),
                                         std::span<const KnownAnswer>(SubstitutionTable)));

// Flips the lowest bit of each key byte in turn; both the schedule and the enciphered block must
// match those of the unflipped key, for 50 random keys.
TEST(DesBlock, ParityBitsAreIgnored) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 50; ++trial) {
        const DesKey key = randomBytes(rng);
        const DesBlockBytes block = randomBytes(rng);
        MakeSubKeys(key, true);
        const DesSchedule reference = SubKeys;
        const auto expected = run(key, true, block);
        for (std::size_t i = 0; i < 8; ++i) {
            DesKey flipped = key;
            flipped[i] ^= 1;
            MakeSubKeys(flipped, true);
            EXPECT_EQ(SubKeys, reference) << "key byte " << i;
            EXPECT_EQ(run(flipped, true, block), expected) << "key byte " << i;
        }
    }
}

// Deciphering what was enciphered must return the block, for 200 random keys and blocks.
TEST(DesBlock, DecryptionUndoesEncryption) {
    std::mt19937 rng(46);
    for (int trial = 0; trial < 200; ++trial) {
        const DesKey key = randomBytes(rng);
        const DesBlockBytes block = randomBytes(rng);
        EXPECT_EQ(run(key, false, run(key, true, block)), block);
    }
}

// The output array may be the input array itself; the result must match a separate output and the
// table's ciphertext.
TEST(DesBlock, InPlaceEqualsOutOfPlace) {
    const auto& v = SubstitutionTable[0];
    MakeSubKeys(fromHex(v.key), true);
    DesBlockBytes buffer = fromHex(v.plaintext);
    DesBlockBytes separate{};
    DesBlock(buffer, separate);
    DesBlock(buffer, buffer);
    EXPECT_EQ(buffer, separate);
    EXPECT_EQ(buffer, fromHex(v.ciphertext));
}

// alone is computed with the schedule rebuilt before every block; the loop then reuses one
// schedule for all blocks. Equal outputs show that DesBlock carries nothing from one block to the
// next, and the final check shows that it never writes to SubKeys.
TEST(DesBlock, LeavesScheduleUnchangedAndDoesNotChain) {
    const auto& v = PermutationOperation[3];
    MakeSubKeys(fromHex(v.key), true);
    const DesSchedule before = SubKeys;
    std::vector<DesBlockBytes> alone;
    for (const auto& p : VariablePlaintext)
        alone.push_back(run(fromHex(v.key), true, fromHex(p.plaintext)));

    MakeSubKeys(fromHex(v.key), true);
    for (std::size_t i = 0; i < std::size(VariablePlaintext); ++i) {
        DesBlockBytes out{};
        DesBlock(fromHex(VariablePlaintext[i].plaintext), out);
        EXPECT_EQ(out, alone[i]) << "block " << i;
    }
    EXPECT_EQ(SubKeys, before);
}

// The decryption schedule is the encryption schedule reversed: slot n holds encryption slot 15 -
// n.
TEST(DesBlock, DecryptionOrderMirrorsEncryptionOrder) {
    const DesKey key = fromHex("133457799BBCDFF1");
    MakeSubKeys(key, true);
    const DesSchedule encryption = SubKeys;
    MakeSubKeys(key, false);
    for (std::size_t n = 0; n < 16; ++n)
        EXPECT_EQ(SubKeys[n], encryption[15 - n]) << "slot " << n;
}

// Counting characters from 1, character i is added to byte i mod 8, wrapping mod 256. For ten
// characters 0xFF…0xFF 0x02, byte 1 gets characters 1 and 9, 0xFF + 0xFF = 0x1FE, kept as 0xFE;
// byte 2 gets characters 2 and 10, 0xFF + 0x02, kept as 0x01.
TEST(FoldKey, AddsCharacterIToByteIMod8) {
    struct Case {
        std::string text;
        DesKey key;
    };
    // clang-format off
    const Case cases[] = {
        {"",          {0, 0, 0, 0, 0, 0, 0, 0}},
        {"9081726",   {0, '9', '0', '8', '1', '7', '2', '6'}},
        {"12345678",  {'8', '1', '2', '3', '4', '5', '6', '7'}},
        {"123456789", {'8', '1' + '9', '2', '3', '4', '5', '6', '7'}},
        {std::string(9, '\xFF') + "\x02", {0xFF, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"\xC3\xCE",  {0, 0xC3, 0xCE, 0, 0, 0, 0, 0}},
    };
    // clang-format on
    for (const auto& c : cases) {
        DesKey key;
        // Prefilled so the test sees FoldKey set every byte; the empty text must leave all zeros.
        key.fill(0xAA);
        FoldKey(c.text, key);
        EXPECT_EQ(key, c.key) << "key text of length " << c.text.size();
    }
}

// keyTextFor builds a key text whose folded key is the one the published vectors use.
TEST(DesDecryptHex, ReadsKnownCiphertextUnderAFoldedKey) {
    // Stallings' worked example of DES: 0123456789ABCDEF under 133457799BBCDFF1 gives 85E813540F0AB405.
    const std::string keyText = keyTextFor(fromHex("133457799BBCDFF1"));
    EXPECT_EQ(decipher("85E813540F0AB405", keyText), "\x01\x23\x45\x67\x89\xAB\xCD\xEF");
    // SP 800-17 Table 1, first row: one set bit, then seven zero bytes that end the text.
    EXPECT_EQ(decipher("95F8A5E5DD31D900", keyTextFor(fromHex("0101010101010101"))), "\x80");
}

// A valid round trip comes first, so any failure below comes from the malformed text. Whitespace,
// prefixes, signs, a line break, a non-hex digit, a multibyte character or a leading zero byte
// each give an empty result rather than a partial one.
TEST(DesDecryptHex, MalformedOrEmptyTextGivesEmptyResult) {
    const std::string good = DesEncryptHex("梦见", Key);
    ASSERT_EQ(decipher(good, Key), "梦见");
    // clang-format off
    const std::string bad[] = {
        "",
        good + " ",
        " " + good,
        good.substr(0, 8) + "\r\n" + good.substr(8),
        "0x" + good,
        "+" + good,
        "-" + good,
        good.substr(0, 4) + "G" + good.substr(5),
        good.substr(0, 4) + "\xE6\xA2\xA6" + good.substr(4),
        std::string("\0", 1) + good,
    };
    // clang-format on
    for (const auto& text : bad)
        EXPECT_EQ(decipher(text, Key), "") << "hex text '" << text << "'";
}

// upper is the encryptor's own output; lower and mixed are made from it, and all three must
// decipher alike.
TEST(DesDecryptHex, CaseOfDigitsDoesNotMatter) {
    const std::string upper = DesEncryptHex("周公解梦 ABC", Key);
    std::string lower, mixed;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(upper[i]))));
        mixed.push_back(i % 2 ? lower.back() : upper[i]);
    }
    EXPECT_EQ(decipher(upper, Key), "周公解梦 ABC");
    EXPECT_EQ(decipher(lower, Key), "周公解梦 ABC");
    EXPECT_EQ(decipher(mixed, Key), "周公解梦 ABC");
}

TEST(DesDecryptHex, BodyEndsAtFirstZeroByte) {
    // Enciphering "ab\0cd" by hand: DesEncryptHex takes bytes, so the zero byte goes in whole.
    const std::string withZero = DesEncryptHex(std::string("ab\0cdefghijk", 12), Key);
    EXPECT_EQ(decipher(withZero, Key), "ab");
    // A body that fills its last block has no zero byte after it and comes back whole.
    EXPECT_EQ(decipher(DesEncryptHex("12345678abcdefgh", Key), Key), "12345678abcdefgh");
    // Sixteen bytes fill exactly two blocks, so 32 digits: no extra block is added.
    EXPECT_EQ(DesEncryptHex("12345678abcdefgh", Key).size(), 32u);
}

TEST(DesDecryptHex, OddLengthEndsInOneShortByte) {
    // The last digit alone is one byte 0..15; its block is zero-filled and deciphered like any other,
    // so a trailing "a" reads exactly like a trailing "0A".
    const DesKey key = fromHex("0101010101010101");
    const std::string keyText = keyTextFor(key);
    // Builds the expected tail by hand: a block whose first byte is 0x0A and the rest zero,
    // deciphered under the same key and cut at its first zero byte.
    DesBlockBytes lastBlock{0x0A};
    MakeSubKeys(key, false);
    DesBlock(lastBlock, lastBlock);
    std::string tail(reinterpret_cast<const char*>(lastBlock.data()), 8);
    tail.resize(std::min(tail.find('\0'), tail.size()));

    const std::string first = DesEncryptHex("ABCDEFGH", keyText);
    EXPECT_EQ(decipher(first + "a", keyText), "ABCDEFGH" + tail);
    EXPECT_EQ(decipher(first + "0A", keyText), "ABCDEFGH" + tail);
}

TEST(DesDecryptHex, KeyTextsFoldedAlikeDecipherAlike) {
    const std::string hex = DesEncryptHex("梦见水，主财。", "9081726");
    // Digits 0/1, 2/3, 8/9 differ only in their lowest bit, which the key schedule ignores.
    EXPECT_EQ(decipher(hex, "9180736"), "梦见水，主财。");
    EXPECT_EQ(decipher(hex, "8091627"), "梦见水，主财。");
    // Character 9 is added to character 1's byte: "1" + "\x01" folds like "2" (and alike "3").
    const std::string hex2 = DesEncryptHex("梦见山", "2234567");
    EXPECT_EQ(decipher(hex2, std::string("1234567") + '\0' + '\x01'), "梦见山");
    // Any other key does not fail; it just gives other bytes.
    EXPECT_NE(decipher(hex, "9081746"), "梦见水，主财。");
}

TEST(DesDecryptHex, ResultDoesNotDependOnEarlierCalls) {
    const std::string hex = DesEncryptHex("梦见龙", Key);
    const std::string first = decipher(hex, Key);
    // Leaves behind a schedule from another key text, and then an encryption-order schedule,
    // before the second decipher.
    decipher(DesEncryptHex("other", "another key"), "another key");
    MakeSubKeys(fromHex("133457799BBCDFF1"), true);
    EXPECT_EQ(decipher(hex, Key), first);
    EXPECT_EQ(first, "梦见龙");
}

TEST(DesEncryptHex, InvertsDesDecryptHexForBodiesWithoutZeroBytes) {
    std::string body;
    for (int length = 0; length <= 40; ++length) {
        const std::string hex = DesEncryptHex(body, Key);
        // Blocks times 16 digits: a 9-byte body takes (9 + 7) / 8 = 2 blocks, so 32 digits.
        EXPECT_EQ(hex.size(), (body.size() + 7) / 8 * 16) << "length " << length;
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(decipher(hex, Key), body) << "length " << length;
        // Bytes 0x81..0xA9 are never zero, so no body ends early when it is deciphered.
        body.push_back(static_cast<char>(0x81 + length)); // lead bytes of GBK and ASCII alike
    }
}
