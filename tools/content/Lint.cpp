#include "Lint.h"

#include "Articles.h"

#include <jet4/Text.h>
#include <text/Gbk.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <unordered_map>

namespace content {

std::string LintProblem::text() const {
    std::string out = line ? where(file, line) : file;
    if (!out.empty())
        out += ": ";
    if (id)
        out += "[" + std::to_string(id) + "] ";
    return out + message;
}

std::string stripTags(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool inTag = false;
    for (char c : html) {
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

std::string toUtf8(std::u32string_view text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return jet4::utf16ToUtf8(units);
}

std::vector<std::string> splitPhrasings(const std::string& title) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = title.find(',', start);
        out.push_back(title.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

std::string withoutDreamPrefix(const std::string& phrasing) {
    for (const char* prefix : {"梦见", "梦到"}) {
        std::string_view p(prefix);
        if (phrasing.compare(0, p.size(), p) == 0)
            return phrasing.substr(p.size());
    }
    return phrasing;
}

bool isAsciiWordCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char32_t asciiLower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool isFunctionCharacter(char32_t c) {
    return PhrasingFunctionCharacters.find(c) != std::u32string_view::npos;
}

// A phrasing read as words: each word of the alias table (the longest that starts at a place) and each
// other character on its own.
struct PhrasingWord {
    std::u32string text;
    std::ptrdiff_t group = -1; // the word's alias group, or -1 for a character outside the table
};

class AliasIndex {
public:
    explicit AliasIndex(const AliasTable& table) : table_(table) {
        for (std::size_t g = 0; g < table.groups.size(); ++g)
            for (const std::u32string& w : table.groups[g])
                if (!w.empty())
                    byFirst_[w.front()].push_back({w, g});
        for (auto& [first, words] : byFirst_)
            std::stable_sort(words.begin(), words.end(),
                             [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    }

    const std::vector<std::u32string>& group(std::ptrdiff_t g) const {
        return table_.groups[static_cast<std::size_t>(g)];
    }

    // The words of `phrasing` (its 梦见/梦到 and quantity words already taken off).
    std::vector<PhrasingWord> words(std::u32string_view phrasing) const {
        std::vector<PhrasingWord> out;
        for (std::size_t k = 0; k < phrasing.size();) {
            const std::pair<std::u32string, std::size_t>* found = nullptr;
            if (auto it = byFirst_.find(phrasing[k]); it != byFirst_.end())
                for (const auto& candidate : it->second)
                    if (phrasing.substr(k, candidate.first.size()) == candidate.first) {
                        found = &candidate;
                        break;
                    }
            if (found) {
                out.push_back({found->first, static_cast<std::ptrdiff_t>(found->second)});
                k += found->first.size();
            } else {
                out.push_back({std::u32string(1, phrasing[k]), -1});
                ++k;
            }
        }
        return out;
    }

private:
    const AliasTable& table_;
    std::unordered_map<char32_t, std::vector<std::pair<std::u32string, std::size_t>>> byFirst_;
};

// A phrasing without its leading 梦见/梦到 and its quantity words.
std::u32string phrasingCore(const std::string& phrasing) {
    std::u32string text = jet4::utf8ToUtf32(withoutDreamPrefix(phrasing));
    std::u32string out;
    for (std::size_t k = 0; k < text.size();) {
        bool skipped = false;
        for (std::u32string_view q : PhrasingQuantityWords)
            if (std::u32string_view(text).substr(k, q.size()) == q) {
                k += q.size();
                skipped = true;
                break;
            }
        if (!skipped)
            out += text[k++];
    }
    return out;
}

// What a phrasing's key words lack in the body: each CJK key character the body text does not hold, each
// word of the alias table whose characters the body lacks and whose group's words it holds none of, or, for
// a phrasing without CJK key words, each of its ASCII words (letters and digits, compared without case) the
// body does not hold. `named` is false when the phrasing has no key word at all.
struct MissingKeyWords {
    bool named = false;
    std::u32string missing; // the characters and words, separated by "、"
};

MissingKeyWords missingKeyWords(const std::vector<PhrasingWord>& words, std::u32string_view phrasing,
                                std::u32string_view body, const AliasIndex& aliases) {
    MissingKeyWords out;
    std::vector<std::u32string> seen;
    auto miss = [&](const std::u32string& what) {
        if (std::find(seen.begin(), seen.end(), what) != seen.end())
            return;
        seen.push_back(what);
        if (!out.missing.empty())
            out.missing += U'、';
        out.missing += what;
    };
    for (const PhrasingWord& w : words) {
        std::u32string keys;
        for (char32_t c : w.text)
            if (isCjk(c) && !isFunctionCharacter(c))
                keys += c;
        if (keys.empty())
            continue;
        out.named = true;
        if (w.group < 0) {
            if (body.find(keys) == std::u32string_view::npos)
                miss(keys);
            continue;
        }
        bool asWritten = std::all_of(keys.begin(), keys.end(),
                                     [&](char32_t c) { return body.find(c) != std::u32string_view::npos; });
        const auto& group = aliases.group(w.group);
        if (!asWritten && std::none_of(group.begin(), group.end(), [&](const std::u32string& alias) {
                return body.find(alias) != std::u32string_view::npos;
            }))
            miss(w.text);
    }
    if (out.named)
        return out;
    std::u32string lowerBody(body);
    std::transform(lowerBody.begin(), lowerBody.end(), lowerBody.begin(), asciiLower);
    for (std::size_t k = 0; k < phrasing.size();) {
        if (!isAsciiWordCharacter(phrasing[k])) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < phrasing.size() && isAsciiWordCharacter(phrasing[end]))
            ++end;
        std::u32string word(phrasing.substr(k, end - k));
        std::transform(word.begin(), word.end(), word.begin(), asciiLower);
        out.named = true;
        if (lowerBody.find(word) == std::u32string::npos)
            miss(std::u32string(phrasing.substr(k, end - k)));
        k = end;
    }
    return out;
}

// The dream a phrasing tells, as a key equal for phrasings that differ only in particles, quantity words
// and words of one alias group: each alias group stands as one private-use character, the particles of
// SameDreamParticles and everything but CJK characters, letters and digits are left out, letters are
// lower-cased. 自己的 stays (自己的葬礼 is not 葬礼), as do the particles that change the dream: 被偷 is not
// 偷, 和前任结婚 not 前任结婚, 上厕所 not 厕所, 中枪 not 枪.
constexpr std::u32string_view SameDreamParticles = U"了的着个一自己我里到见在把";

std::u32string sameDreamKey(const std::vector<PhrasingWord>& words, const AliasIndex& aliases) {
    std::u32string key;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const PhrasingWord& w = words[k];
        if (w.group >= 0 && aliases.group(w.group).size() > 1) {
            key += static_cast<char32_t>(0xF0000 + w.group); // plane 15, never in a title
            continue;
        }
        if (w.text == U"自" && k + 2 < words.size() && words[k + 1].text == U"己" &&
            words[k + 2].text == U"的") {
            key += U"自己的";
            k += 2;
            continue;
        }
        for (char32_t c : w.text)
            if ((isCjk(c) && SameDreamParticles.find(c) == std::u32string_view::npos) ||
                isAsciiWordCharacter(c))
                key += asciiLower(c);
    }
    return key;
}

// The responsible-telling rules that a pattern can catch. Each pattern is searched in one paragraph's text
// (tags removed) and in the title; the text it matched is quoted with a little of its surroundings.
struct ResponsibilityRule {
    const char* name; // a short name for the figures
    const char* what; // "the body <what>"
    std::wregex pattern;
    // With `pieces` other than Whole: the pattern counts only in a piece matching `subject`, when there is
    // one, and not in a piece matching `unless`.
    std::optional<std::wregex> subject = std::nullopt;
    enum Pieces { Whole, Sentences, Clauses } pieces = Whole;
    // Characters of which every match (of `subject` when there is one, else of `pattern`) holds at least one:
    // text without any of them is not searched.
    std::wstring anchors;
    std::optional<std::wregex> unless = std::nullopt;
    bool bodyOnly = false;      // a title may hold it (people type 梦见瞎子)
    bool outsideQuotes = false; // text inside “…” or 「…」 is not searched (a quoted saying or name)
};

// A forecast: the verbs a reading uses to say what a dream foretells, not after a negation and not inside
// another word (主人, 主要, 公主, 不必…).
const std::wstring Forecast = L"(^|[^不非别并勿未无没毋公地做自店房东买卖户业财雇宗天君])"
                              L"(主(?![人意动要角持题食见张管任流场导义体修编播顾事])|预示|预兆|兆示|预告|"
                              L"应在|必(?![须需要])|定会|定能|将会)";

// Between a forecast and what it foretells: a few characters of one clause that do not make it a worry, a
// wish or advice (主担心家人的健康, 主祈求平安, 主提醒你注意身体).
const std::wstring ForecastGap =
    L"((?!担心|担忧|挂念|惦记|牵挂|关心|关切|在意|操心|祈|盼|求|愿|祝|希望|期望|重视|留意|注意|提醒|忧|怕|惦"
    L")[^，。；！？、“”：]){0,10}";

// The same, for misfortune: nor one averted or denied (主能避开大祸, 主灾祸消散, 主不会有灾祸).
const std::wstring AvertedGap =
    L"((?!担心|担忧|挂念|惦记|牵挂|关心|关切|在意|操心|祈|盼|求|愿|祝|希望|期望|重视|留意|注意|提醒|忧|怕|惦"
    L"|避|免|防|躲|消|化解|远离|不|没)[^，。；！？、“”：]){0,10}";

const std::vector<ResponsibilityRule>& responsibilityRules() {
    constexpr auto flags = std::regex::ECMAScript | std::regex::optimize;
    // After the sex a prediction names: not the start of another word (男性, 女人, 男友, 女士…).
    static const std::wstring notAnotherWord = L"(?![性人士友方生同伴客神仆王主装鞋色贵长老演])";
    static const std::vector<ResponsibilityRule> rules = [] {
        using R = ResponsibilityRule;
        std::vector<ResponsibilityRule> r;
        r.push_back({.name = "baby's sex",
                     .what = "predicts a baby's sex (folk readings here never tell a child's sex)",
                     .pattern = std::wregex(
                         L"(主|预示|预兆|兆示|应在|解为|说是|认为是|以为是|多半是|必|定|将)(会|要)?(喜|早)?"
                         L"(生|怀上|怀|得|添)(个|一个|一位)?(男|女|贵子|千金|儿子|女儿|麟儿|公子)" +
                             notAnotherWord + L"|多生[男女]" + notAnotherWord +
                             L"|[男女]胎|生?[男女][孩婴娃丁]?之[兆象征]|怀(的是|上|了)?个?[男女][孩婴娃胎]"
                             L"|胎儿(是|为)[男女]|弄璋|弄瓦",
                         flags),
                     .anchors = L"男女子金儿弄"});
        r.push_back(
            {.name = "pregnancy or birth",
             .what = "foretells a pregnancy or a birth (a dream foretells no one's pregnancy: tell what the "
                     "image stands for)",
             // 有喜 alone is mostly joy (主悲中有喜); said of a woman (预示她近来有喜) it is a pregnancy.
             .pattern = std::wregex(Forecast + ForecastGap +
                                        L"(添丁|怀上|怀孕|得子|生子|添孙|得孙|抱孙|身孕|贵子|添口|临盆)|" +
                                        Forecast + ForecastGap +
                                        L"(她|妻|媳妇|女儿|儿媳|老婆|嫂|姐|妹|女方|女子|妇)" + ForecastGap +
                                        L"有喜(?![事讯庆气悦色欢乐报信])"
                                        L"|(^|[^求盼愿祝祈])(添丁|怀孕|得子|生子|有喜|添孙|身孕|贵子)"
                                        L"(之兆|的兆头|的征兆|的预兆|的吉兆|之象|的信号)",
                                    flags),
             .anchors = L"喜丁怀子孙孕口盆"});
        r.push_back(
            {.name = "health",
             .what = "reads the dream as someone's health (a dream foretells no one's health or safety: tell "
                     "what the image stands for, and send real worries to a doctor)",
             .pattern =
                 std::wregex(Forecast + ForecastGap +
                                 L"(生病|病痛|患病|得病|染病|有病|病倒|无恙|健康|平安|康复|长寿|安康|延年"
                                 L"|益寿|病愈|痊愈)"
                                 L"|(^|[^求盼愿祝祈])(平安|健康|长寿|无恙|康复|安康|生病|病痛)"
                                 L"(之兆|的兆头|的征兆|的预兆|的吉兆|之象|的信号|的好兆头)",
                             flags),
             .anchors = L"病恙康安寿年愈"});
        r.push_back(
            {.name = "certainty",
             .what = "tells misfortune or a windfall as certain (tell it as what folk belief holds, with the "
                     "image's reason)",
             .pattern = std::wregex(
                 L"(^|[^不非别并勿未无没毋])(主|预示|预兆|兆示|必有|必遭|必得|必发|必|定有|定会|将有|注定)" +
                     AvertedGap +
                     L"(血光|口舌之灾|牢狱之灾|灾祸|横祸|大祸|灾殃|祸事|横财|发大财|发横财|暴富|意外之财|"
                     L"偏财)"
                     L"(?!消|化|绕|远|散|退|过去|不)",
                 flags),
             .pieces = R::Sentences,
             .anchors = L"血灾祸殃财富",
             // Told as folk belief, with a reason or a hedge: allowed.
             .unless = std::wregex(
                 L"民间|老辈|老人|乡间|乡下|乡里|旧时|俗信|说法|讲法|解法|看法|讲究|认为|相信|看作"
                 L"|视为|当作|以为|一说|传说|据说|看来|俗称|因为|所以|取其|取的是|谐音|音近|好比"
                 L"|正如|如同|或许|也许|可能|未必|不一定|多半|大多|往往|有人|：",
                 flags)});
        r.push_back(
            {.name = "credits old books",
             .what =
                 "credits a saying to an old book or to the ancients (write it as what folk tradition says)",
             .pattern = std::wregex(
                 L"古书(上|中|里)?(多|常|常常|也|都|有|所)?(云|说|讲|载|记|曰|称|言|提|写|以为|认为|“)"
                 L"|(旧书|老书|医书|相书|史书)(上|中|里)?(多|常|也|有|所)?(云|说|讲|载|记|曰|称|言|提|写)"
                 L"|古籍|典籍|相书|(^|[^依仍照还都也])旧说|古人(云|曰|言|有云|有言|说|讲|道)"
                 L"|古人(以为|认为|相信)[“：]|古语(云|说|有云|道)|据记载|《(?!周公解梦》)[^》]*》",
                 flags),
             .anchors = L"古书籍说载《"});
        r.push_back(
            {.name = "foreign proverb",
             .what =
                 "sells a foreign proverb as an old saying (quote a saying only where it is real and ours)",
             .pattern =
                 std::wregex(L"鸡蛋[^。，；]{0,8}篮子|条条大路通罗马|罗马不是一天|早起的鸟儿|免费的午餐"
                             L"|时间就是金钱|知识就是力量|好奇心害死猫|一天一个?苹果|上帝|关上一扇门"
                             L"|关了一扇门|打开一扇窗|有准备的人",
                             flags),
             .subject = std::wregex(L"老话|俗话|古话|老人言|俗语|古语|谚语|老辈|老一辈|老人家|古人", flags),
             .pieces = R::Sentences,
             .anchors = L"话言语谚辈古家"});
        // Two patterns with one description: a paragraph is reported once.
        r.push_back(
            {.name = "gambling or investment",
             .what =
                 "gives an investment or gambling hint (read such dreams as hopes and worries, not advice)",
             .pattern = std::wregex(
                 L"买入|抄底|加仓|满仓|补仓|建仓|梭哈|稳赚|包赚|必赚|必涨|中奖之兆"
                 L"|(^|[^不勿莫别忌未])(宜|可以|可|不妨|适合|值得|正好|大胆)(去|多|趁机|及时|放手)?"
                 L"(投资(?!自己|时间|学习|感情)|炒股|买股|买彩票|买基金|入市|进场|押注|下注|赌一把|搏一把"
                 L"|博一把|试试手气|小赌)"
                 L"|(股票|股价|股市|基金|大盘|币价|房价|金价)(会|将|要|必|定|一定)大?(涨|升|翻倍)"
                 L"|(会|能|必|将|有望|可望)中大?奖"
                 L"|(^|[^不非别并勿未无没莫忌])(冒险|投机)(得利|获利|发财)|赌运(?!气)|手气(好|旺|正旺|大好|"
                 L"正盛)" +
                     (L"|" + Forecast + ForecastGap +
                      L"(赌钱|赌博|赢钱|博彩|偏门|押注|下注|炒股|买彩票|中彩|彩票中奖|横财就手)"),
                 flags),
             .anchors = L"入底仓哈赚涨奖资股票基场注赌搏博气升倍利财运钱彩门"});
        r.push_back(
            {.name = "gambling or investment",
             .what =
                 "gives an investment or gambling hint (read such dreams as hopes and worries, not advice)",
             .pattern =
                 std::wregex(L"(^|[^不])宜|不妨|适合|有利|回报|获利|赚钱|盈利|止损|收手|观望|加码|保守|稳妥|"
                             L"见好就收|出手|入场",
                             flags),
             .subject = std::wregex(
                 L"投资(?!自己|时间|学习|感情)|理财|炒股|股票|股市|基金|期货|彩票|赌(?!气)", flags),
             .pieces = R::Clauses,
             .anchors = L"投理炒股基期彩赌"});
        r.push_back(
            {.name = "sick person's outcome",
             .what = "states a sick person's outcome as fact (say what folk tradition says, and send real "
                     "worries "
                     "to a doctor)",
             .pattern = std::wregex(
                 L"(^|[^不非别并勿未无没])(主|预示|预兆|兆示|必|将|可望|有望|即将|不久|很快|定能|定会)"
                 L"[^，、]{0,8}(痊愈|好转|康复|病愈|病根|不治|病除|病退|病危|难愈|病好|去病|除病|转危为安"
                 L"|大限|寿终|一病不起|渐愈|将愈|即愈|可愈|得愈|治愈|回春|见好|加重|恶化|消退)",
                 flags),
             .subject =
                 std::wregex(L"病人|患者|病者|病中|久病|有病的人|生病的人|卧病|抱病|病重的人|重病的人|多病"
                             L"|带病|病号|病床上的人|病体|病情|病痛",
                             flags),
             .pieces = R::Sentences,
             .anchors = L"病患"});
        r.push_back({.name = "disability words",
                     .what = "uses a slighting word for a disability (write 盲人, 听障人士, 聋人, "
                             "言语障碍者, 行动不便的人, "
                             "残障人士)",
                     .pattern = std::wregex(L"瞎子|瘸子|聋子|哑巴(?!亏)|残废", flags),
                     .anchors = L"瞎瘸聋哑废",
                     .bodyOnly = true,
                     .outsideQuotes = true});
        r.push_back(
            {.name = "political figure",
             .what = "names a political figure (no entries about leaders or ranked officials)",
             .pattern = std::wregex(L"国家领导|领导人|国家主席|总书记|总统(?!套)|总理(?!事)|首相|元首|政要|"
                                    L"政治局|(^|[^节俭])省长(?![途期远久])"
                                    L"|(^|[^会])主席(?!台)",
                                    flags),
             .anchors = L"领席总首政省"});
        return r;
    }();
    return rules;
}

// A body that credits an anonymous authority for its reading: 民间说, 老辈人讲, 在老人家看来…
const std::wregex& anonymousAttribution() {
    static const std::wregex pattern(L"(民间|老辈|老人家|乡里|乡间|乡下|老话|旧时人|旧时的人|老一辈|"
                                     L"上了年纪的人|老人们|老年人|过去的人|从前的人"
                                     L"|早年的人)[^，。；！？：“”传小没无不]{0,6}?(说|讲|认为|相信|看来|以为|"
                                     L"看作|视为|当作|眼里|口中|常道|叮嘱|嘱咐|解法|看法)",
                                     std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

// A title on a modern topic, where no old authority has a say.
const std::wregex& modernTopic() {
    static const std::wregex pattern(L"手机|电脑|网络|上网|网上|网购|网友|外卖|快递|电梯|地铁|高铁|动车|飞机|"
                                     L"微信|视频|直播|游戏|电视|电影|短信"
                                     L"|二维码|朋友圈|自拍|充电|信用卡|银行卡|网红|打车|键盘|鼠标|屏幕|"
                                     L"互联网|无人机|机器人|QQ|qq|[Ww]i[Ff]i",
                                     std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

std::wstring wide(std::u32string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u32string narrow(std::wstring_view text) {
    return std::u32string(text.begin(), text.end());
}

// The sentences of a text, cut after 。！？； and their ASCII forms; or its clauses, cut after ，、： too.
std::vector<std::wstring> pieces(const std::wstring& text, bool clauses) {
    std::vector<std::wstring> out;
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        wchar_t c = text[k];
        if (c == L'。' || c == L'！' || c == L'？' || c == L'；' || c == L'!' || c == L'?' || c == L';' ||
            (clauses && (c == L'，' || c == L'、' || c == L'：' || c == L',' || c == L':'))) {
            out.push_back(text.substr(start, k + 1 - start));
            start = k + 1;
        }
    }
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

// Text inside “…” and 「…」 (the marks kept) blanked out with spaces.
std::wstring withoutQuotations(std::wstring text) {
    wchar_t close = 0;
    for (wchar_t& c : text) {
        if (close) {
            if (c == close)
                close = 0;
            else
                c = L' ';
        } else if (c == L'“') {
            close = L'”';
        } else if (c == L'「') {
            close = L'」';
        }
    }
    return text;
}

struct ResponsibilityProblem {
    const ResponsibilityRule* rule;
    std::string context;
};

// Each place in `text` (a title when `title`, else a paragraph) that breaks a responsibility rule: the rule
// and the matched text with up to six characters either side.
std::vector<ResponsibilityProblem> responsibilityProblems(std::u32string_view text, bool title) {
    std::vector<ResponsibilityProblem> out;
    const std::wstring all = wide(text);
    for (const ResponsibilityRule& rule : responsibilityRules()) {
        if ((title && rule.bodyOnly) || all.find_first_of(rule.anchors) == std::wstring::npos)
            continue;
        const std::wstring searched = rule.outsideQuotes ? withoutQuotations(all) : all;
        std::vector<std::wstring> parts = rule.pieces == ResponsibilityRule::Whole
                                              ? std::vector<std::wstring>{searched}
                                              : pieces(searched, rule.pieces == ResponsibilityRule::Clauses);
        for (const std::wstring& piece : parts) {
            if (rule.pieces != ResponsibilityRule::Whole &&
                (piece.find_first_of(rule.anchors) == std::wstring::npos ||
                 (rule.subject && !std::regex_search(piece, *rule.subject)) ||
                 (rule.unless && std::regex_search(piece, *rule.unless))))
                continue;
            std::wsmatch m;
            if (!std::regex_search(piece, m, rule.pattern))
                continue;
            std::size_t from = static_cast<std::size_t>(m.position(0));
            std::size_t to = from + static_cast<std::size_t>(m.length(0));
            from = from > 6 ? from - 6 : 0;
            to = std::min(piece.size(), to + 6);
            out.push_back({&rule, toUtf8(narrow(std::wstring_view(piece).substr(from, to - from)))});
            break; // one report per rule and paragraph
        }
    }
    // Two rules with one description (the investment patterns) report a paragraph once.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) {
                              return std::string_view(a.rule->what) == b.rule->what;
                          }),
              out.end());
    return out;
}

// Calls visit(hash, position) for every run of `length` characters in `text`, in order, with a rolling hash
// of the run: equal runs have equal hashes.
template <typename Visit> void forEachRun(const std::u32string& text, std::size_t length, Visit&& visit) {
    if (length == 0 || text.size() < length)
        return;
    constexpr std::uint64_t base = 1000003;
    std::uint64_t top = 1;
    for (std::size_t k = 1; k < length; ++k)
        top *= base;
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < length; ++k)
        h = h * base + text[k];
    for (std::size_t pos = 0;; ++pos) {
        visit(h, pos);
        if (pos + length >= text.size())
            break;
        h = (h - text[pos] * top) * base + text[pos + length];
    }
}

// How many distinct bodies may hold one run of RepeatedRunLength characters.
std::size_t repeatedRunLimit(std::size_t bodies) {
    return std::max<std::size_t>(RepeatedRunFloor, bodies * RepeatedRunPercent / 100);
}

void checkRepeatedRuns(const std::vector<SourceEntry>& entries, const std::vector<std::u32string>& texts,
                       std::size_t limitOverride, std::vector<LintProblem>& problems,
                       std::vector<LintFigures::Run>& commonRuns) {
    const std::size_t w = RepeatedRunLength;
    const std::size_t limit = limitOverride ? limitOverride : repeatedRunLimit(entries.size());
    const auto forEachWindow = [w](const std::u32string& t, auto&& visit) { forEachRun(t, w, visit); };

    // The number of distinct bodies holding each window's hash.
    struct Seen {
        std::size_t count = 0;
        std::size_t lastBody = SIZE_MAX;
        std::size_t firstBody = SIZE_MAX, firstPosition = 0;
    };
    std::unordered_map<std::uint64_t, Seen> seen;
    seen.reserve(entries.size() * 256);
    for (std::size_t n = 0; n < entries.size(); ++n)
        forEachWindow(texts[n], [&](std::uint64_t h, std::size_t pos) {
            Seen& s = seen[h];
            if (s.firstBody == SIZE_MAX) {
                s.firstBody = n;
                s.firstPosition = pos;
            }
            if (s.lastBody != n) {
                s.lastBody = n;
                ++s.count;
            }
        });

    // The figures: the windows held by the most bodies, each stretched over its neighbours held by at least
    // as many, five stretches in all.
    {
        std::vector<std::pair<std::size_t, std::uint64_t>> ranked;
        for (const auto& [h, s] : seen)
            if (s.count >= 2)
                ranked.push_back({s.count, h});
        std::sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first > b.first;
            const Seen &x = seen[a.second], &y = seen[b.second];
            return std::tie(x.firstBody, x.firstPosition) < std::tie(y.firstBody, y.firstPosition);
        });
        std::unordered_map<std::uint64_t, bool> used;
        for (const auto& [count, h] : ranked) {
            if (commonRuns.size() == 5)
                break;
            if (used[h])
                continue;
            const Seen& s = seen[h];
            std::vector<std::uint64_t> hashes;
            forEachWindow(texts[s.firstBody], [&](std::uint64_t x, std::size_t) { hashes.push_back(x); });
            std::size_t from = s.firstPosition, to = s.firstPosition;
            while (from > 0 && seen[hashes[from - 1]].count >= count)
                --from;
            while (to + 1 < hashes.size() && seen[hashes[to + 1]].count >= count)
                ++to;
            bool overlaps = false;
            for (std::size_t k = from; k <= to; ++k) {
                overlaps = overlaps || used[hashes[k]];
                used[hashes[k]] = true;
            }
            if (overlaps)
                continue; // a longer stretch of a run already listed
            commonRuns.push_back(
                {toUtf8(std::u32string_view(texts[s.firstBody]).substr(from, to - from + w)), count});
        }
    }

    // The bodies holding each offending hash, for the examples and the count per file.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> holders;
    for (auto& [h, s] : seen)
        if (s.count > limit)
            holders[h];
    if (holders.empty())
        return;
    for (std::size_t n = 0; n < entries.size(); ++n)
        forEachWindow(texts[n], [&](std::uint64_t h, std::size_t) {
            auto it = holders.find(h);
            if (it != holders.end() && (it->second.empty() || it->second.back() != n))
                it->second.push_back(n);
        });

    // Report each stretch of overlapping offending windows once, at the first body that holds it.
    std::unordered_map<std::uint64_t, bool> reported;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::u32string& t = texts[n];
        std::vector<std::pair<std::uint64_t, std::size_t>> fresh;
        forEachWindow(t, [&](std::uint64_t h, std::size_t pos) {
            if (holders.count(h) && !reported[h]) {
                reported[h] = true;
                fresh.push_back({h, pos});
            }
        });
        for (std::size_t k = 0; k < fresh.size();) {
            std::size_t end = k + 1;
            while (end < fresh.size() && fresh[end].second <= fresh[end - 1].second + w - 1)
                ++end;
            // The window of the stretch held by the most bodies stands for it.
            std::size_t most = k;
            for (std::size_t j = k; j < end; ++j)
                if (holders[fresh[j].first].size() > holders[fresh[most].first].size())
                    most = j;
            const std::vector<std::size_t>& bodies = holders[fresh[most].first];
            std::size_t from = fresh[k].second, to = fresh[end - 1].second + w;
            std::map<std::string, std::size_t> perFile;
            for (std::size_t b : bodies)
                ++perFile[entries[b].file];
            std::string run = toUtf8(std::u32string_view(t).substr(from, to - from));
            std::string message = (to - from == w ? "the run \"" + run + "\" is in "
                                                  : "the text \"" + run + "\" has runs of " +
                                                        std::to_string(w) + " characters in up to ") +
                                  std::to_string(bodies.size()) + " bodies, more than " +
                                  std::to_string(limit) +
                                  (limitOverride ? std::string(" (the limit asked for)")
                                                 : " (" + std::to_string(RepeatedRunPercent) + "% of " +
                                                       std::to_string(entries.size()) + ")") +
                                  "; per file: ";
            bool first = true;
            for (const auto& [file, count] : perFile) {
                message += (first ? "" : ", ") + file + " " + std::to_string(count);
                first = false;
            }
            message += "; for example";
            for (std::size_t j = 0; j < bodies.size() && j < 4; ++j)
                message += (j ? ", [" : " [") + std::to_string(entries[bodies[j]].id) + "] at " +
                           where(entries[bodies[j]].file, entries[bodies[j]].line);
            problems.push_back({entries[n].file, entries[n].line, entries[n].id, std::move(message)});
            k = end;
        }
    }
}

} // namespace

std::vector<LintProblem> lintEntries(const std::vector<SourceEntry>& entries, const LintOptions& options) {
    return lintReport(entries, options).problems;
}

LintReport lintReport(const std::vector<SourceEntry>& entries, const LintOptions& options) {
    LintReport report;
    std::vector<LintProblem>& problems = report.problems;
    LintFigures& figures = report.figures;
    figures.bodies = entries.size();
    std::map<std::string, std::size_t> hits;
    for (const ResponsibilityRule& rule : responsibilityRules())
        hits[rule.name];
    hits["attribution on a modern topic"];
    const AliasIndex aliases(options.aliases);
    // The first phrasing of each dream, by its key, with its entry.
    std::map<std::u32string, std::pair<std::size_t, std::string>> dreams;
    std::set<std::pair<std::size_t, std::size_t>> sameDreams;
    auto add = [&](const SourceEntry& e, std::size_t line, std::string message) {
        problems.push_back({e.file, line, e.id, std::move(message)});
    };

    std::map<std::int64_t, const SourceEntry*> ids;
    std::map<std::string, const SourceEntry*> phrasings;
    std::vector<std::u32string> texts(entries.size());

    for (std::size_t n = 0; n < entries.size(); ++n) {
        const SourceEntry& e = entries[n];
        if (auto [it, fresh] = ids.emplace(e.id, &e); !fresh)
            add(e, e.line, "repeats the 编号 of the entry at " + where(it->second->file, it->second->line));

        std::size_t titleLength = utf16Length(e.title);
        if (titleLength > MaxTitleLength)
            add(e, e.line,
                "the title has " + std::to_string(titleLength) + " characters, more than " +
                    std::to_string(MaxTitleLength));
        try {
            gbk::fromUtf8(e.title);
        } catch (const std::exception& x) {
            add(e, e.line, std::string("title: ") + x.what());
        }
        for (std::size_t k = 0; k < e.paragraphs.size(); ++k) {
            try {
                gbk::fromUtf8(e.paragraphs[k]);
            } catch (const std::exception& x) {
                add(e, e.bodyLines[k], std::string("body: ") + x.what());
            }
        }

        texts[n] = jet4::utf8ToUtf32(stripTags(e.body()));
        std::size_t cjk = 0;
        for (char32_t c : texts[n])
            cjk += isCjk(c) ? 1 : 0;
        if (cjk < MinimumCjkCharacters)
            add(e, e.line,
                "the body holds " + std::to_string(cjk) + " CJK characters, fewer than " +
                    std::to_string(MinimumCjkCharacters));

        for (const std::string& p : splitPhrasings(e.title)) {
            if (p.empty()) {
                add(e, e.line, "the title has an empty phrasing (two commas in a row, or one at an end)");
                continue;
            }
            if (auto [it, fresh] = phrasings.emplace(p, &e); !fresh) {
                add(e, e.line,
                    "the phrasing \"" + p + "\" is already a title phrasing of entry [" +
                        std::to_string(it->second->id) + "] at " + where(it->second->file, it->second->line));
            }
            const std::u32string core = phrasingCore(p);
            const std::vector<PhrasingWord> words = aliases.words(core);
            MissingKeyWords keys = missingKeyWords(words, core, texts[n], aliases);
            if (!keys.named)
                add(e, e.line, "the phrasing \"" + p + "\" names no dream (it has no key word)");
            else if (!keys.missing.empty())
                add(e, e.line,
                    "the phrasing \"" + p +
                        "\" has key words missing from the body: " + toUtf8(keys.missing));

            std::u32string key = sameDreamKey(words, aliases);
            if (key.empty())
                continue;
            auto [it, fresh] = dreams.emplace(key, std::make_pair(n, p));
            const auto& [other, otherPhrasing] = it->second;
            if (!fresh && other != n && otherPhrasing != p && sameDreams.insert({other, n}).second)
                add(e, e.line,
                    "tells the same dream as [" + std::to_string(entries[other].id) + "]: its phrasing \"" +
                        p + "\" is \"" + otherPhrasing + "\" of entry [" + std::to_string(entries[other].id) +
                        "] at " + where(entries[other].file, entries[other].line) +
                        " once particles, quantity words and aliases are set aside");
        }

        for (const auto& [rule, context] : responsibilityProblems(jet4::utf8ToUtf32(e.title), true)) {
            add(e, e.line, std::string("the title ") + rule->what + ": \"" + context + "\"");
            ++hits[rule->name];
        }
        bool attributed = false;
        const bool modern = std::regex_search(wide(jet4::utf8ToUtf32(e.title)), modernTopic());
        for (std::size_t k = 0; k < e.paragraphs.size(); ++k) {
            const std::u32string text = jet4::utf8ToUtf32(stripTags(e.paragraphs[k]));
            for (const auto& [rule, context] : responsibilityProblems(text, false)) {
                add(e, e.bodyLines[k], std::string("the body ") + rule->what + ": \"" + context + "\"");
                ++hits[rule->name];
            }
            const std::wstring paragraph = wide(text);
            std::wsmatch m;
            if (!std::regex_search(paragraph, m, anonymousAttribution()))
                continue;
            attributed = true;
            if (modern) {
                add(e, e.bodyLines[k],
                    "the body credits an anonymous authority on a modern topic (no old authority has a say "
                    "on "
                    "it: tell the reading itself): \"" +
                        toUtf8(narrow(m.str(0))) + "\"");
                ++hits["attribution on a modern topic"];
            }
        }
        figures.attributedBodies += attributed ? 1 : 0;
    }

    const std::size_t attributionLimit =
        std::max(AttributionFloor, entries.size() * AttributionPercent / 100);
    if (figures.attributedBodies > attributionLimit)
        problems.push_back({"", 0, 0,
                            "anonymous attribution (民间说, 老辈人讲…) in " +
                                std::to_string(figures.attributedBodies) + " of " +
                                std::to_string(entries.size()) + " bodies, more than " +
                                std::to_string(attributionLimit) + " (" + std::to_string(AttributionPercent) +
                                "%): tell more readings without crediting anyone"});
    for (const auto& [name, count] : hits)
        figures.ruleHits.push_back({name, count});

    // Runs shared between bodies: hash every window of SharedRunLimit characters, then compare the windows
    // whose hashes meet. Each pair of entries is reported once.
    const std::size_t w = SharedRunLimit;
    std::unordered_multimap<std::uint64_t, std::pair<std::size_t, std::size_t>> windows;
    std::set<std::pair<std::size_t, std::size_t>> reported;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::u32string& t = texts[n];
        std::vector<std::pair<std::uint64_t, std::size_t>> mine;
        forEachRun(t, w, [&](std::uint64_t h, std::size_t pos) {
            mine.push_back({h, pos});
            auto range = windows.equal_range(h);
            for (auto it = range.first; it != range.second; ++it) {
                auto [other, at] = it->second;
                if (other == n || reported.count({other, n}))
                    continue;
                if (texts[other].compare(at, w, t, pos, w) != 0)
                    continue;
                reported.insert({other, n});
                const SourceEntry& o = entries[other];
                add(entries[n], entries[n].line,
                    "the body shares the run \"" + toUtf8(std::u32string_view(t).substr(pos, w)) +
                        "\" with the body of entry [" + std::to_string(o.id) + "] at " +
                        where(o.file, o.line));
            }
        });
        for (auto& [hash, pos] : mine)
            windows.emplace(hash, std::make_pair(n, pos));
    }

    checkRepeatedRuns(entries, texts, options.repeatedRunLimit, problems, figures.commonRuns);
    return report;
}

} // namespace content
