#pragma once

#include "Schema.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text as Jet 4 stores it: UCS-2 little-endian, optionally "Unicode compressed"; the UTF-8 decoding that the
// rest of the program shares; and the keys of index entries.
// Errors: functions that take outside text throw std::runtime_error with a message; decoders never throw.
namespace jet4 {

// Why a byte does not start a well-formed UTF-8 sequence.
enum class Utf8Fault {
    None,
    BadLead,     // a continuation byte, C0, C1 or F5..FF
    Truncated,   // the text ends before the sequence that the lead byte announces
    BadSequence, // a byte that does not continue the sequence, an overlong form, a surrogate, or past
                 // U+10FFFF
};

// One character of UTF-8 text.
struct Utf8Char {
    char32_t code = 0;    // the code point, U+FFFD for an ill-formed byte
    std::size_t size = 0; // the bytes it takes: its sequence's length, 1 for an ill-formed byte
    Utf8Fault fault = Utf8Fault::None;
};

// Decodes the character that starts at byte `at` of `text`. A byte that does not start a well-formed
// sequence decodes as U+FFFD and takes one byte, with the reason in `fault`; decoding goes on at the next
// byte, so each ill-formed byte counts as one character. At or past the end of the text: size 0.
Utf8Char decodeUtf8(std::string_view text, std::size_t at);

// The code points of UTF-8 text, each ill-formed byte as U+FFFD (as decodeUtf8 decodes them).
std::u32string utf8ToUtf32(std::string_view utf8);

// UTF-8 to UTF-16 (characters outside the BMP become surrogate pairs). Throws on invalid UTF-8.
std::u16string utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// The stored bytes of a text value. With `compress`, a value of 3 to 1024 characters that are all in
// U+0001..U+00FF is written as FF FE plus one byte per character; anything else is plain UCS-2LE.
std::string encodeText(std::u16string_view text, bool compress);
// The text of stored bytes, compressed (FF FE ...) or plain UCS-2LE. A trailing odd byte is ignored.
std::u16string decodeText(std::string_view bytes);
// decodeText's text as UTF-8, in one pass: utf16ToUtf8(decodeText(bytes)).
std::string textToUtf8(std::string_view bytes);

// Index key of a text value in the General (legacy) sort order, case-insensitive: 7F, one code per
// character, then 01 00. Only ASCII letters and digits have documented codes; other characters throw.
std::string generalLegacyKey(std::u16string_view text);

// One column's part of an index entry's key. Entries sort by their bytes, so the part is made to sort as the
// value does: 00 for NULL; otherwise 7F and the value's sort bytes, for Byte, Int16 and Long big-endian with
// the sign bit flipped, for Text in the General sort order its generalLegacyKey (which brings its own 7F). A
// descending column's part has every byte inverted. nullopt when the column's type, or a text column's sort
// order, has no known encoding. Throws what generalLegacyKey and utf8ToUtf16 throw, and
// std::bad_variant_access for a value not of the column's kind.
std::optional<std::string> indexKeyPart(ColumnType type, std::uint16_t sortLcid, const Value& value,
                                        bool ascending);

} // namespace jet4
