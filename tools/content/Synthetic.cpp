/*
 * Generates a repeatable stream of made-up Article rows: a SplitMix64 generator draws level-1 GB
 * 2312 hanzi as GBK byte pairs for titles and marked-up bodies, and each call of the returned
 * source fills one row until `rows` have been made. The generator and the row counter sit in
 * shared_ptrs, so every copy of the returned function continues one shared sequence.
 */
#include "Synthetic.h"

#include <text/Gbk.h>

#include <Unit_DESCrypt.h>

#include <memory>

namespace content {
namespace {

// SplitMix64: small, fast and fully determined by its seed.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// One level-1 hanzi of GB 2312 (rows B0..D7), as its two GBK bytes.
void appendHanzi(std::string& gbkText, Random& r) {
    auto lead = static_cast<unsigned char>(0xB0 + r.below(0xD7 - 0xB0 + 1));
    unsigned maxTrail = lead == 0xD7 ? 0xF9 : 0xFE;
    auto trail = static_cast<unsigned char>(0xA1 + r.below(maxTrail - 0xA1 + 1));
    gbkText += static_cast<char>(lead);
    gbkText += static_cast<char>(trail);
}

} // namespace

jet4::ArticleSource syntheticArticles(std::uint64_t rows, std::string key, std::uint64_t seed,
                                      std::int32_t firstId) {
    auto random = std::make_shared<Random>(Random{seed});
    auto made = std::make_shared<std::uint64_t>(0);
    return [=](jet4::ArticleRow& row) {
        if (*made >= rows)
            return false;
        Random& r = *random;
        row.id = firstId + static_cast<std::int32_t>((*made)++);
        std::string title = "\xC3\xCE\xBC\xFB"; // 梦见
        // below(11) gives 0..10, so a title holds 2 to 12 hanzi after its prefix; a body has 1 to
        // 6 paragraphs of 60 to 219 hanzi each.
        for (std::uint32_t k = 0, n = 2 + r.below(11); k < n; ++k)
            appendHanzi(title, r);
        row.title = gbk::toUtf8(title);
        std::string body;
        for (std::uint32_t p = 0, n = 1 + r.below(6); p < n; ++p) {
            body += "<p align=\"left\" style=\"line-height: 150%\">";
            for (std::uint32_t k = 0, m = 60 + r.below(160); k < m; ++k)
                appendHanzi(body, r);
            body += "</p>";
        }
        // The title is stored as UTF-8, but the body is enciphered as GBK bytes.
        row.content = DesEncryptHex(body, key);
        return true;
    };
}

} // namespace content
