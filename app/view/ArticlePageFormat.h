#pragma once

// How an article page lies on disk, for the writer (ArticlePage.h) and for the view that shows it: a file
// named after the entry's 编号 with this suffix, its text in this encoding and declaring none of its own.
namespace ArticlePageFormat {
inline constexpr char Suffix[] = ".htm";
inline constexpr char Encoding[] = "GBK";
} // namespace ArticlePageFormat
