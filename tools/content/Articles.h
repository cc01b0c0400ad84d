#pragma once

#include "SourceText.h"

#include <jet4/ArticleDatabase.h>

#include <string_view>
#include <vector>

namespace content {

// Characters (UTF-16 code units, as the database counts them) that a title may hold.
constexpr std::size_t MaxTitleLength = 250;

// Turns source entries into Article rows in ascending 编号 order, each body enciphered as the program reads
// it: its GBK bytes, zero-padded to whole 8-byte blocks, DES under `key`, upper-case hex. Throws SourceError
// naming file and line for a repeated 编号, a title over 250 characters, or text that GBK cannot hold.
std::vector<jet4::ArticleRow> prepareArticles(const std::vector<SourceEntry>& entries, std::string_view key);

// The number of UTF-16 code units of a UTF-8 text (invalid bytes count one each).
std::size_t utf16Length(std::string_view utf8);

} // namespace content
