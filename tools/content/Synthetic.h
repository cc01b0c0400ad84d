#pragma once

#include <jet4/ArticleDatabase.h>

#include <cstdint>
#include <string>

namespace content {

// Generated entries for benchmarks and large-file tests: 编号 firstId, firstId+1, …; titles of 2 to 12 common
// hanzi after "梦见"; bodies of 1 to 6 marked-up paragraphs (about 60 to 1,300 hanzi), enciphered with `key`.
// The same seed gives the same entries.
jet4::ArticleSource syntheticArticles(std::uint64_t rows, std::string key, std::uint64_t seed = 1,
                                      std::int32_t firstId = 1);

} // namespace content
