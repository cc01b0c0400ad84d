#pragma once

#include <string>
#include <string_view>

// Conversions between UTF-8 and GBK (code page 936), through glibc's iconv.
// Errors: fromUtf8 throws std::runtime_error; the other two never fail.
namespace gbk {

// UTF-8 to GBK. Throws std::runtime_error naming the first character GBK cannot hold (or the first invalid
// UTF-8 byte) and its position: the character index (1-based) and the byte offset in the input.
std::string fromUtf8(std::string_view utf8);

// UTF-8 to GBK, with "?" for every character GBK cannot hold and for every invalid UTF-8 byte.
std::string fromUtf8Lossy(std::string_view utf8);

// GBK to UTF-8. Invalid or incomplete byte sequences become U+FFFD, one per offending byte.
std::string toUtf8(std::string_view gbkBytes);

} // namespace gbk
