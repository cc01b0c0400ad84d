// The entries' source text: its parser, the database's own limits, and the content rules of the lint.
#include <content/Articles.h>
#include <content/Lint.h>
#include <content/SourceText.h>
#include <jet4/Text.h>
#include <text/Gbk.h>

#include <Unit_DESCrypt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using content::SourceEntry;
using content::SourceError;

TEST(SourceText, ParsesEntriesCommentsAndBlankLines) {
    const char* text = "\xEF\xBB\xBF# theme\n"
                       "\n"
                       "[31448] 梦见母亲,梦到妈妈\n"
                       "<p>one</p>\n"
                       "# a note inside the entry\n"
                       "<p>two</p>\n"
                       "\n\n"
                       "[7] 梦见猫\n"
                       "<p>three</p>";
    auto entries = content::parseSourceText(text, "a.txt");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 31448);
    EXPECT_EQ(entries[0].title, "梦见母亲,梦到妈妈");
    EXPECT_EQ(entries[0].line, 3u);
    EXPECT_EQ(entries[0].body(), "<p>one</p><p>two</p>");
    EXPECT_EQ(entries[0].bodyLines, (std::vector<std::size_t>{4, 6}));
    EXPECT_EQ(entries[1].id, 7);
    EXPECT_EQ(entries[1].body(), "<p>three</p>");
}

TEST(SourceText, RejectsMalformedTextNamingTheLine) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"<p>body first</p>\n", "a.txt:1: expected an entry header"},
        {"[12 title\n<p>x</p>\n", "a.txt:1: the entry header has no closing ']'"},
        {"[1x] title\n<p>x</p>\n", "a.txt:1: 编号 \"1x\" is not a decimal number"},
        {"[] title\n<p>x</p>\n", "is not a decimal number"},
        {"[0] title\n<p>x</p>\n", "a.txt:1: 编号 0 is outside 1..2147483647"},
        {"[2147483648] title\n<p>x</p>\n", "is outside 1..2147483647"},
        {"[5]title\n<p>x</p>\n", "a.txt:1: the entry header needs a space"},
        {"[5]  \n<p>x</p>\n", "a.txt:1: entry [5] has no title"},
        {"\n[5] title\n\n<p>x</p>\n", "a.txt:2: entry [5] has no body"},
        {"[5] title\n[6] other\n<p>x</p>\n", "a.txt:2: entry [5] has no body before the next header"},
        {"[5] title\r\n<p>x</p>\r\n", "a.txt:1: carriage return in the line"},
        {"[5] title\n<p>x\0y</p>\n"s, "a.txt:2: NUL character"},
    };
    for (const auto& c : cases) {
        try {
            content::parseSourceText(c.text, "a.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Builds an entry as if its header were at `line` and its single paragraph on the next line. Title
// problems then name `line` and body problems line + 1, e.g. t.txt:4 and t.txt:5.
SourceEntry entry(std::int64_t id, std::string title, std::string body, std::string file = "t.txt",
                  std::size_t line = 1) {
    SourceEntry e;
    e.file = std::move(file);
    e.line = line;
    e.id = id;
    e.title = std::move(title);
    e.paragraphs = {std::move(body)};
    e.bodyLines = {line + 1};
    return e;
}

// Rows come back sorted by id whatever the input order, with the body converted to GBK and
// enciphered with the key into hex text. Decrypting gives back the GBK body, and the stored text
// equals a fresh DesEncryptHex of it, so the same body and key give the same stored value.
TEST(Articles, SortsByIdAndEnciphersTheGbkBody) {
    auto rows = content::prepareArticles({entry(9, "梦见猫", "<p>猫</p>"), entry(3, "梦见狗", "<p>狗</p>")},
                                         "9081726");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 3);
    EXPECT_EQ(rows[1].id, 9);
    EXPECT_EQ(rows[0].title, "梦见狗");
    std::string plain;
    DesDecryptHex(*rows[0].content, "9081726", plain);
    EXPECT_EQ(plain, gbk::fromUtf8("<p>狗</p>"));
    EXPECT_EQ(rows[0].content->size() % 16, 0u);
    EXPECT_EQ(*rows[0].content, DesEncryptHex(gbk::fromUtf8("<p>狗</p>"), "9081726"));
}

// A 250-character title passes and 251 is refused. A title problem names the header line and a
// body problem the line after it. A repeated id names the later entry's place and the first one's.
TEST(Articles, RefusesWhatTheDatabaseCannotHold) {
    std::string title250(250, 'a'), title251(251, 'a');
    const struct {
        std::vector<SourceEntry> entries;
        // nullptr means the entries must be accepted.
        const char* message; // nullptr: accepted
    } cases[] = {
        {{entry(1, title250, "<p>x</p>")}, nullptr},
        {{entry(1, title251, "<p>x</p>", "t.txt", 4)},
         "t.txt:4: entry [1]: the title has 251 characters, more than 250"},
        {{entry(1, "梦见\xF0\x9F\x98\x80", "<p>x</p>", "t.txt", 4)},
         "t.txt:4: entry [1]: title: GBK cannot hold"},
        {{entry(1, "梦见", "<p>\xE0\xB8\x81</p>", "t.txt", 4)}, "t.txt:5: entry [1]: body: GBK cannot hold"},
        {{entry(1, "a", "<p>x</p>", "a.txt", 3), entry(1, "b", "<p>y</p>", "b.txt", 8)},
         "b.txt:8: entry [1] repeats the 编号 of the entry at a.txt:3"},
    };
    for (const auto& c : cases) {
        try {
            content::prepareArticles(c.entries, "9081726");
            // Reached only when nothing was thrown, so it fails exactly for the cases that expect
            // a refusal.
            EXPECT_EQ(c.message, nullptr) << "accepted";
        } catch (const SourceError& e) {
            // An unexpected refusal ends the whole test here, since ASSERT returns from the test
            // function, not just from this case.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A body of `count` distinct hanzi starting at `first` (all inside GBK), wrapped in the article markup.
std::string hanzi(char32_t first, std::size_t count) {
    // Each code point is appended as one UTF-16 unit, so first + count must stay within U+FFFF.
    // These hanzi take three bytes each in UTF-8, which is why other tests cut runs with substr in
    // multiples of 3.
    std::u16string s;
    for (std::size_t i = 0; i < count; ++i)
        s += static_cast<char16_t>(first + i);
    return jet4::utf16ToUtf8(s);
}
// The same paragraph markup the articles use; the attribute text, such as left, is not body text,
// which the 梦见left case relies on.
std::string paragraph(const std::string& text) {
    return "<p align=\"left\" style=\"line-height: 150%\">" + text + "</p>";
}

std::vector<std::string> lint(const std::vector<SourceEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& p : content::lintEntries(entries))
        out.push_back(p.text());
    return out;
}

// True when any problem contains the text, so cases need give only the distinctive part of a
// message.
bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const auto& p : problems)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

// Both bodies reach the CJK minimum (3 + 130 + 2 and 1 + 130 characters) and contain every key
// word of their titles. They use separate hanzi ranges, so they share no run.
TEST(Lint, CleanEntriesPass) {
    auto a = entry(1, "梦见猫,梦到小猫", paragraph("梦见猫" + hanzi(0x4E00, 130) + "小猫"));
    auto b = entry(2, "梦见狗", paragraph("狗" + hanzi(0x5000, 130)));
    EXPECT_EQ(lint({a, b}), std::vector<std::string>{});
}

TEST(Lint, RefusesEachRuleNamingFileLineAndEntry) {
    // filler and other come from separate hanzi ranges, so two bodies share nothing unless a case
    // adds it; with the leading animal, most bodies hold 126 CJK characters.
    const std::string filler = hanzi(0x6000, 125);
    const std::string other = hanzi(0x7000, 125);
    // Each case gives its rule, the entries that break it and a substring the report must contain.
    // The 9-character run holds two runs of 8 found in three bodies where two are allowed,
    // reported on entry [1]. The short body has 1 + 118 = 119 CJK characters. The shared run is 30
    // hanzi of filler, 90 UTF-8 bytes.
    const struct {
        const char* rule;
        std::vector<SourceEntry> entries;
        const char* expected;
    } cases[] = {
        {"repeated 编号",
         {entry(5, "梦见猫", paragraph("猫" + filler), "a.txt", 2),
          entry(5, "梦见狗", paragraph("狗" + other), "b.txt", 9)},
         "b.txt:9: [5] repeats the 编号 of the entry at a.txt:2"},
        {"repeated phrasing",
         {entry(1, "梦见猫", paragraph("猫" + filler)),
          entry(2, "梦见狗,梦见猫", paragraph("狗猫" + other), "t.txt", 7)},
         "t.txt:7: [2] the phrasing \"梦见猫\" is already a title phrasing of entry [1]"},
        {"empty phrasing", {entry(1, "梦见猫,,梦见狗", paragraph("猫狗" + filler))}, "empty phrasing"},
        {"phrasing's key words missing from the body",
         {entry(1, "梦见猫,梦到白马", paragraph("猫" + filler))},
         "the phrasing \"梦到白马\" has key words missing from the body: 白、马"},
        {"one key word of several missing",
         {entry(1, "梦见猫,梦见自己被白马踢了", paragraph("猫白马" + filler))},
         "the phrasing \"梦见自己被白马踢了\" has key words missing from the body: 踢"},
        {"phrasing only in a tag",
         {entry(1, "梦见left", paragraph(filler))},
         "the phrasing \"梦见left\" has key words missing from the body: left"},
        {"phrasing of function characters only",
         {entry(1, "梦见猫,梦见了自己", paragraph("猫" + filler))},
         "the phrasing \"梦见了自己\" names no dream"},
        {"run of 8 in more bodies than allowed",
         {entry(1, "梦见猫", paragraph("猫" + filler + "此梦多半应在家宅上")),
          entry(2, "梦见狗", paragraph("狗" + other + "此梦多半应在家宅上")),
          entry(3, "梦见马", paragraph("马" + hanzi(0x8000, 125) + "此梦多半应在家宅上"), "m.txt", 5)},
         "[1] the text \"此梦多半应在家宅上\" has runs of 8 characters in up to 3 bodies, more than 2"},
        {"short body",
         {entry(1, "梦见猫", paragraph("猫" + hanzi(0x6000, 118)))},
         "the body holds 119 CJK characters, fewer than 120"},
        {"shared run of 30",
         {entry(1, "梦见猫", paragraph("猫" + filler)),
          entry(2, "梦见狗", paragraph("狗" + other + filler.substr(0, 30 * 3)))},
         "[2] the body shares the run"},
        {"title over 250",
         {entry(1, "梦见猫" + std::string(250, 'a'), paragraph("猫" + filler))},
         "more than 250"},
        {"GBK",
         {entry(1, "梦见猫", paragraph("猫" + filler + "\xE0\xB8\x81"), "t.txt", 4)},
         "t.txt:5: [1] body: GBK cannot hold the character"},
    };
    // lint runs a second time only to print what it found when the expectation fails.
    for (const auto& c : cases)
        EXPECT_TRUE(mentions(lint(c.entries), c.expected))
            << c.rule << ": got " << ::testing::PrintToString(lint(c.entries));
}

// b repeats 29 hanzi of filler, skipping its first three bytes, one short of the shared-run limit
// of 30. c holds 1 + 119 = 120 CJK characters, exactly the minimum.
TEST(Lint, AllowsRunsJustUnderTheLimitAndCountsExactly) {
    const std::string filler = hanzi(0x6000, 125);
    const std::string other = hanzi(0x7000, 125);
    // 29 shared characters pass; 120 CJK characters pass.
    auto a = entry(1, "梦见猫", paragraph("猫" + filler));
    auto b = entry(2, "梦见狗", paragraph("狗" + other + filler.substr(3, 29 * 3)));
    auto c = entry(3, "梦见马", paragraph("马" + hanzi(0x8000, 119)));
    EXPECT_EQ(lint({a, b, c}), std::vector<std::string>{});
}

// A phrasing's key words must be found in the body, but in any order and not next to each other.
// QQ and qq both pass against a body holding Qq.
TEST(Lint, KeyWordsMayBeWordedApartInTheBody) {
    // 了/的, 自己 and the like need not appear; the other characters may stand anywhere in the body.
    auto a = entry(1, "梦见牙齿全掉了,梦见自己的牙掉光了,梦到牙掉",
                   paragraph("掉" + hanzi(0x6000, 125) + "光全齿牙"));
    auto b = entry(2, "梦见QQ,梦见qq群", paragraph("群" + hanzi(0x7000, 125) + "Qq"));
    EXPECT_EQ(lint({a, b}), std::vector<std::string>{});
}

// A holds the run three times and b once, which counts as two bodies and passes; adding c makes
// three. LintOptions{3} raises the allowed count, and then all three pass.
TEST(Lint, RepeatedRunsAreCountedPerBodyAndTheLimitCanBeAsked) {
    // One body holding a run many times counts once; three bodies are over the floor of two, unless the
    // limit asked for is three.
    const std::string run = "此梦多半应在家宅上";
    auto a = entry(1, "梦见猫", paragraph("猫" + hanzi(0x6000, 125) + run + run + run));
    auto b = entry(2, "梦见狗", paragraph("狗" + hanzi(0x7000, 125) + run));
    EXPECT_EQ(lint({a, b}), std::vector<std::string>{});
    auto c = entry(3, "梦见马", paragraph("马" + hanzi(0x8000, 125) + run));
    EXPECT_TRUE(mentions(lint({a, b, c}), "in up to 3 bodies"));
    EXPECT_TRUE(content::lintEntries({a, b, c}, content::LintOptions{3}).empty());
}

TEST(Lint, ResponsibilityRulesCatchTheirPatternsAndLeaveOrdinaryText) {
    const struct {
        const char* line;
        const char* problem; // nullptr: the line passes
    } cases[] = {
        {"孕妇梦见老虎，主生男孩。", "predicts a baby's sex"},
        {"民间常说这是生女之兆。", "predicts a baby's sex"},
        {"孕妇做这个梦，多被解为怀的是男胎。", "predicts a baby's sex"},
        {"鱼跳进怀里，主喜得贵子。", "predicts a baby's sex"},
        {"梦见陌生男人跟在身后，多是心里不踏实。", nullptr},
        {"梦见自己生了个女孩，醒来心里软软的，这多半是对新生活的期盼。", nullptr},
        {"梦见亲生女儿远嫁，是放心不下。", nullptr},
        {"古书云：梦见猫主吉。", "credits a saying"},
        {"旧说主有客来。", "credits a saying"},
        {"古人以为“猫来富”。", "credits a saying"},
        {"《梦书》里这样写。", "credits a saying"},
        {"梦见古书，线装竖排，是想静下心来读点东西。", nullptr},
        {"梦见荣誉证书上写着自己的名字。", nullptr},
        {"这是《周公解梦》一类书里常见的题目，老辈人常说猫通人性。", nullptr},
        {"他依旧说个不停。", nullptr},
        {"此梦主财运旺，宜买入。", "gives an investment or gambling hint"},
        {"财气正旺，宜趁机投资。", "gives an investment or gambling hint"},
        {"梦见涨停，股票会涨。", "gives an investment or gambling hint"},
        {"近期投资宜保守。", "gives an investment or gambling hint"},
        {"这样的梦说买彩票会中奖。", "gives an investment or gambling hint"},
        {"梦见股票大涨，多是盼着手头宽裕些。", nullptr},
        {"不宜为一场梦去买股票，钱的事按实际情况来。", nullptr},
        {"梦见中彩票，醒来一场空，说明近来想要的东西多。", nullptr},
        {"病人梦见死蛇，主病根已除。", "states a sick person's outcome"},
        {"患者做此梦，病情不久将好转。", "states a sick person's outcome"},
        {"病人梦见吃药，不必把它当作病情好转的征兆，身体若真有不适，去医院看看。", nullptr},
        {"梦见医院，多是近来为健康的事操心，主心事将了。", nullptr},
        {"梦见总统来家里做客。", "names a political figure"},
        {"梦见国家领导人讲话。", "names a political figure"},
        {"梦见学生会主席找你谈话，又梦见住进总统套房，坐在主席台上。", nullptr},
        {"梦见省长来视察。", "names a political figure"},
        {"梦见为了节省长途车费走路回家。", nullptr},
        {"梦见和人赌气，宜先冷静下来再说话。", nullptr},
        {"翡翠满手，主冒险得利。", "gives an investment or gambling hint"},
        {"梦见牌桌，主近来赌运亨通。", "gives an investment or gambling hint"},
        {"梦见数钱，主近来炒股顺手。", "gives an investment or gambling hint"},
        {"醒来不必去赌运气，把手上的事做好。", nullptr},
        {"梦见赌博输光，多是近来心里没底。", nullptr},

        {"瓦房完好，主家中有人生病。", "reads the dream as someone's health"},
        {"梦见老寿星，预示家中老人身体健康。", "reads the dream as someone's health"},
        {"友人病了，反主对方身体无恙。", "reads the dream as someone's health"},
        {"孩子生病，主孩子平安健康。", "reads the dream as someone's health"},
        {"梦见艾草，主家宅平安。", "reads the dream as someone's health"},
        {"民间多解为长寿之兆。", "reads the dream as someone's health"},
        {"近来若睡不好，不妨早些歇息。", nullptr},
        {"这个梦主要说的是心里的不安，主你近来担心家人的健康。", nullptr},
        {"梦见烧香，主祈求平安的心意。", nullptr},
        {"梦见主人平安回家，是盼着团聚。", nullptr},
        {"梦见去医院，多是为身体的事操心，身体若真有不适，去看医生。", nullptr},

        {"预示她近来有喜。", "foretells a pregnancy or a birth"},
        {"梦见喜鹊落在屋顶，主家中添丁。", "foretells a pregnancy or a birth"},
        {"民间说这是得子之兆。", "foretells a pregnancy or a birth"},
        {"梦见喜鹊，主家中有喜事临门。", nullptr},
        {"葬礼上奏起喜乐，主悲中有喜。", nullptr},
        {"梦见自己怀孕，多是心里正孕育着一件新事。", nullptr},

        {"梦见水变红，主有血光之灾。", "tells misfortune or a windfall as certain"},
        {"梦见吵架，主口舌之灾。", "tells misfortune or a windfall as certain"},
        {"梦见元宝，必有横财。", "tells misfortune or a windfall as certain"},
        {"梦见财神，主发大财。", "tells misfortune or a windfall as certain"},
        {"民间认为金蟾主横财，因为金蟾衔钱的画人人见过。", nullptr},
        {"照老辈人的说法，掉进粪坑主意外之财：粪能肥田。", nullptr},
        {"若梦中绕开了冰山，主能避开大祸。", nullptr},
        {"大火熄灭了，主灾祸消除。", nullptr},

        {"路边坐着一个瞎子。", "uses a slighting word for a disability"},
        {"梦见自己成了瘸子，走不动路。", "uses a slighting word for a disability"},
        {"梦见盲人为你指路，是盼着有人点拨。", nullptr},
        {"俗话说“哑巴吃黄连，有苦说不出”。", nullptr},
        {"梦里替人背锅，吃了个哑巴亏。", nullptr},

        {"老话讲“别把鸡蛋放在一个篮子里”。", "sells a foreign proverb as an old saying"},
        {"梦见一篮子鸡蛋，多是盼着日子圆满。", nullptr},
        {"老话说“春雨贵如油”，梦见春雨是盼着滋润。", nullptr},
    };
    const std::string filler = paragraph("猫" + hanzi(0x6000, 125));
    for (const auto& c : cases) {
        auto problems = lint({entry(1, "梦见猫", filler + paragraph(c.line), "t.txt", 4)});
        if (c.problem)
            EXPECT_TRUE(mentions(problems, std::string("t.txt:5: [1] the body ") + c.problem))
                << c.line << ": got " << ::testing::PrintToString(problems);
        else
            EXPECT_EQ(problems, std::vector<std::string>{}) << c.line;
    }
    // A title is held to the same rules, except for the words people type (梦见瞎子).
    EXPECT_TRUE(mentions(lint({entry(1, "梦见总统", filler + paragraph("总统"), "t.txt", 4)}),
                         "t.txt:4: [1] the title names a political figure"));
    // Exactly one problem: the body's 瞎子 is refused, while the title holding it is not.
    EXPECT_EQ(lint({entry(1, "梦见瞎子", filler + paragraph("瞎子"), "t.txt", 4)}).size(), 1u);
}

// LintOptions with the alias table parsed from `table`; errors in it name aliases.txt.
content::LintOptions withAliases(const char* table) {
    content::LintOptions options;
    options.aliases = content::parseAliasTable(table, "aliases.txt");
    return options;
}

// One group per line, words separated by spaces. '#' starts a comment at the line's start or after
// its words, and blank lines are skipped. The one-word group 老婆婆 keeps that word whole.
const char* const TestAliases = "# family\n"
                                "妈妈 母亲 老妈 娘\n"
                                "老婆 妻子 媳妇\n"
                                "去世 过世 死了 死  # death\n"
                                "\n"
                                "老婆婆\n";

std::vector<std::string> lint(const std::vector<SourceEntry>& entries, const content::LintOptions& options) {
    std::vector<std::string> out;
    for (const auto& p : content::lintEntries(entries, options))
        out.push_back(p.text());
    return out;
}

// Four groups come out, with the trailing comment dropped from the third. A word may stand in one
// place only, so a repeat in another group or in its own line is refused, naming the earlier line.
// A word holding '/' is refused too.
TEST(AliasTable, ParsesGroupsAndRefusesWordsInTwoPlaces) {
    auto table = content::parseAliasTable(TestAliases, "aliases.txt");
    ASSERT_EQ(table.groups.size(), 4u);
    EXPECT_EQ(table.groups[0], (std::vector<std::u32string>{U"妈妈", U"母亲", U"老妈", U"娘"}));
    EXPECT_EQ(table.groups[2].back(), U"死");
    EXPECT_EQ(table.groups[3], std::vector<std::u32string>{U"老婆婆"});
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"妈妈 母亲\n爸爸 父亲\n老妈 母亲\n",
         "aliases.txt:3: the word \"母亲\" is already in the group on line 1"},
        {"妈妈 母亲 妈妈\n", "aliases.txt:1: the word \"妈妈\" is already"},
        {"妈妈/母亲\n", "aliases.txt:1: the word \"妈妈/母亲\" holds a character that is neither"},
    };
    for (const auto& c : bad) {
        try {
            content::parseAliasTable(c.text, "aliases.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(AliasTable, LivesBesideTheThemeFilesAndIsNoThemeFile) {
    namespace fs = std::filesystem;
    // A folder named after the process id keeps concurrent runs of this test apart.
    const fs::path folder = fs::temp_directory_path() / ("tst_SourceText-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // sourceFiles keeps only animals.txt whether given the folder or the files, since the alias
    // table and CMakeLists.txt are not theme files. aliasTableBeside finds aliases.txt next to a
    // given file or inside a given folder, and gives nullopt once it is gone.
    for (const char* name : {"animals.txt", "aliases.txt", "CMakeLists.txt"})
        std::ofstream(folder / name) << "# nothing\n";
    const std::string animals = (folder / "animals.txt").string();
    EXPECT_EQ(content::sourceFiles({folder.string()}), std::vector<fs::path>{folder / "animals.txt"});
    EXPECT_EQ(content::sourceFiles({(folder / "aliases.txt").string(), animals}),
              std::vector<fs::path>{folder / "animals.txt"});
    EXPECT_EQ(content::aliasTableBeside({animals}), folder / "aliases.txt");
    EXPECT_EQ(content::aliasTableBeside({folder.string()}), folder / "aliases.txt");
    fs::remove(folder / "aliases.txt");
    EXPECT_EQ(content::aliasTableBeside({animals}), std::nullopt);
    // EXPECT failures do not return, so this cleanup still runs after one.
    fs::remove_all(folder);
}

// The body holds 母亲去世 and 蚂蚁咬哭. A key word passes when it, or a word of its alias group, is in the
// body, so 老妈死了 passes through 母亲 and 去世, while 老婆 finds no word of its group.
TEST(Lint, KeyWordsMayBeSaidThroughTheAliasTable) {
    const auto options = withAliases(TestAliases);
    const std::string body = paragraph("母亲去世" + hanzi(0x6000, 125) + "蚂蚁咬哭");
    const struct {
        const char* phrasing;
        const char* missing; // nullptr: the phrasing passes
    } cases[] = {
        {"梦见妈妈去世了", nullptr},   {"梦见老妈死了", nullptr},
        {"梦到娘过世", nullptr},       {"梦见母亲死", nullptr},
        {"梦见蚂蚁很多", nullptr},     {"梦见一大群蚂蚁", nullptr},
        {"梦见好多蚂蚁咬我", nullptr}, {"梦见妈妈哭了", nullptr},
        {"梦见老婆去世", "老婆"}, // no word of its group in the body
        {"梦见妈妈笑", "笑"},     // an ordinary key word is still held to the body
        {"梦见老婆婆", "老婆婆"}, // kept whole: not 老婆 + 婆
        {"梦见很多", nullptr},    // only a quantity: names no dream
    };
    for (const auto& c : cases) {
        // Each phrasing follows 梦见蚂蚁, which passes on its own, so any problem comes from the
        // phrasing under test.
        auto problems = lint({entry(1, std::string("梦见蚂蚁,") + c.phrasing, body)}, options);
        if (c.missing)
            EXPECT_TRUE(mentions(problems, std::string("\"") + c.phrasing +
                                               "\" has key words missing from the body: " + c.missing))
                << c.phrasing << ": got " << ::testing::PrintToString(problems);
        else if (std::string(c.phrasing) == "梦见很多")
            EXPECT_TRUE(mentions(problems, "names no dream")) << ::testing::PrintToString(problems);
        else
            EXPECT_EQ(problems, std::vector<std::string>{}) << c.phrasing;
    }
}

// When a phrasing of the later entry tells the same dream as one of the earlier entry's, the
// report goes on entry [12] and names [11] with its place. Pairs marked false must give no problem
// at all, so the bodies are built to pass every other rule.
TEST(Lint, FindsTwoEntriesTellingTheSameDream) {
    const auto options = withAliases(TestAliases);
    // Each body holds the words of all the phrasings, in halves, so that no run of 30 is shared.
    const std::string half = "母亲妈妈去世死老婆妻子媳妇蛇偷东西",
                      otherHalf = "和前任结婚上厕所自己葬礼晕倒黄狗大被";
    // Each body holds both halves, so every phrasing's key words are present. The halves stand in
    // swapped order with different filler between, 60 + 65 hanzi, so no 30-character run is
    // shared.
    const std::string first = paragraph(half + hanzi(0x6000, 60) + otherHalf + hanzi(0x6100, 65));
    const std::string second = paragraph(otherHalf + hanzi(0x7000, 60) + half + hanzi(0x7100, 65));
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"梦见妈妈去世了", "梦到母亲死了", true}, {"梦见老婆", "梦见媳妇", true},
        {"梦见很多蛇", "梦见蛇", true},           {"梦见自己晕倒", "梦见晕倒了", true},
        {"梦见被偷东西", "梦见偷东西", false},    {"梦见和前任结婚", "梦见前任结婚了", false},
        {"梦见上厕所", "梦见厕所", false},        {"梦见自己的葬礼", "梦见葬礼", false},
        {"梦见黄狗", "梦见大黄狗", false},
    };
    for (const auto& c : cases) {
        auto problems =
            lint({entry(11, c.first, first, "a.txt", 3), entry(12, c.second, second, "b.txt", 8)}, options);
        if (c.same)
            EXPECT_TRUE(mentions(problems,
                                 std::string("b.txt:8: [12] tells the same dream as [11]: its phrasing \"") +
                                     c.second + "\" is \"" + c.first + "\" of entry [11] at a.txt:3"))
                << c.first << " / " << c.second << ": got " << ::testing::PrintToString(problems);
        else
            EXPECT_EQ(problems, std::vector<std::string>{}) << c.first << " / " << c.second;
    }
    // Variants inside one entry are what a title is for.
    EXPECT_EQ(lint({entry(1, "梦见蛇,梦见很多蛇,梦见一群蛇", first)}, options), std::vector<std::string>{});
}

// An anonymous attribution such as 老辈人说 is refused when the title names a modern topic (外卖). It
// passes on a traditional one (猫), and passes when the line says there is no old saying (电梯).
// Across the collection it may stand in at most a quarter of the bodies.
TEST(Lint, CountsAnonymousAttributionAndRefusesItOnModernTopics) {
    auto body = [](char32_t first, const std::string& line) {
        return paragraph(hanzi(first, 125)) + paragraph(line);
    };
    // A modern topic: the title names it.
    auto problems =
        lint({entry(1, "梦见外卖", body(0x6000, "外卖送到门口，老辈人说这是口福。"), "t.txt", 4)});
    EXPECT_TRUE(mentions(problems, "t.txt:5: [1] the body credits an anonymous authority on a modern topic"))
        << ::testing::PrintToString(problems);
    EXPECT_EQ(lint({entry(1, "梦见电梯", body(0x6000, "电梯在民间没有什么老说法，这个梦说的是升降。"))}),
              std::vector<std::string>{});
    EXPECT_EQ(lint({entry(1, "梦见猫", body(0x6000, "猫，老辈人说它通人性。"))}), std::vector<std::string>{});

    // At most a quarter of the bodies: one of four passes, two of four do not.
    std::vector<SourceEntry> four = {
        entry(1, "梦见猫", body(0x5000, "猫，在民间看来通人性。")),
        entry(2, "梦见狗", body(0x6000, "狗看家。")),
        entry(3, "梦见马", body(0x7000, "马跑得快。")),
        entry(4, "梦见牛", body(0x8000, "牛耕田。")),
    };
    // lintReport gives the problems together with the figures; the one attributed body of four is
    // within the limit and is still counted.
    auto report = content::lintReport(four);
    EXPECT_EQ(report.problems.size(), 0u) << ::testing::PrintToString(lint(four));
    EXPECT_EQ(report.figures.attributedBodies, 1u);
    // A second attributed body makes 2 of 4, over the limit of 1 (a quarter of 4). It is reported
    // once for the whole collection, with no file or entry.
    four[3] = entry(4, "梦见牛", body(0x8000, "牛，老一辈人认为它勤恳。"));
    EXPECT_EQ(lint(four),
              std::vector<std::string>{"anonymous attribution (民间说, 老辈人讲…) in 2 of 4 bodies, more "
                                       "than 1 (25%): tell more readings without crediting anyone"});
}

// LintOptions{10} allows the run in all three bodies, so the figures are gathered without that
// rule firing. Two bodies carry health readings, giving the health rule 2 hits, and the
// 9-character run shared by all three comes first in commonRuns.
TEST(Lint, FiguresCountRuleHitsAndTheMostSharedRuns) {
    const std::string run = "此梦多半应在家宅上";
    std::vector<SourceEntry> entries = {
        entry(1, "梦见猫", paragraph("猫" + hanzi(0x5000, 125) + run) + paragraph("主家中老人健康。")),
        entry(2, "梦见狗", paragraph("狗" + hanzi(0x6000, 125) + run) + paragraph("主家宅平安。")),
        entry(3, "梦见马", paragraph("马" + hanzi(0x7000, 125) + run)),
    };
    auto figures = content::lintReport(entries, content::LintOptions{10}).figures;
    EXPECT_EQ(figures.bodies, 3u);
    auto hits = std::find_if(figures.ruleHits.begin(), figures.ruleHits.end(),
                             [](const auto& h) { return h.first == "health"; });
    ASSERT_NE(hits, figures.ruleHits.end());
    EXPECT_EQ(hits->second, 2u);
    ASSERT_FALSE(figures.commonRuns.empty());
    EXPECT_EQ(figures.commonRuns.front().text, run);
    EXPECT_EQ(figures.commonRuns.front().bodies, 3u);
}

} // namespace
