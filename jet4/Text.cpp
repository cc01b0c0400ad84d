/*
 * Converts text between UTF-8, UTF-16 and UTF-32, between UTF-16 and Jet's stored text bytes, and
 * from values to index key bytes. decodeUtf8 is the one UTF-8 decoder. utf8ToUtf32 uses it
 * leniently, keeping U+FFFD for bad bytes, while utf8ToUtf16 throws on any fault. unitsToUtf8 is
 * the shared UTF-16 to UTF-8 path: utf16ToUtf8 and textToUtf8 differ only in the lambda that hands
 * it units. Stored text is either plain UTF-16LE or an FF FE marker followed by runs whose width
 * is toggled by 00 bytes. encodeText writes only one-byte runs, while decodeText and textToUtf8
 * read both widths.
 */
#include "Text.h"

#include <stdexcept>

namespace jet4 {

// Past the end it returns a value-initialized Utf8Char. Every fault consumes one byte, so the next
// call resynchronizes on the following byte.
Utf8Char decodeUtf8(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return {};
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    auto illFormed = [](Utf8Fault fault) { return Utf8Char{0xFFFD, 1, fault}; };
    unsigned char lead = byte(at);
    std::uint32_t code;
    std::size_t length;
    if (lead < 0x80) {
        return {lead, 1, Utf8Fault::None};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        code = lead & 0x1F;
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        code = lead & 0x0F;
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        code = lead & 0x07;
        length = 4;
    } else {
        return illFormed(Utf8Fault::BadLead);
    }
    // Subtracting is safe because at < size here. E2 82 at the end needs 3 bytes with only 2 left,
    // so it is Truncated.
    if (length > text.size() - at)
        return illFormed(Utf8Fault::Truncated);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80)
            return illFormed(Utf8Fault::BadSequence);
        // Each continuation byte adds 6 bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    // The two-byte overlong case is already excluded by the C2 lower bound on the lead. Surrogate
    // code points are refused as well.
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return illFormed(Utf8Fault::BadSequence);
    return {static_cast<char32_t>(code), length, Utf8Fault::None};
}

std::u32string utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        Utf8Char c = decodeUtf8(utf8, i);
        // Faults are not checked, so each ill-formed byte becomes one U+FFFD.
        out += c.code;
        i += c.size;
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        Utf8Char c = decodeUtf8(utf8, i);
        switch (c.fault) {
        case Utf8Fault::None:
            break;
        case Utf8Fault::BadLead:
            throw std::runtime_error("invalid UTF-8 byte at offset " + std::to_string(i));
        case Utf8Fault::Truncated:
            throw std::runtime_error("truncated UTF-8 sequence at offset " + std::to_string(i));
        case Utf8Fault::BadSequence:
            throw std::runtime_error("invalid UTF-8 sequence at offset " + std::to_string(i));
        }
        // Code points above the BMP become a surrogate pair: U+1F600 gives 0xF600, then high
        // 0xD83D and low 0xDE00.
        if (c.code >= 0x10000) {
            std::uint32_t code = c.code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.code);
        }
        i += c.size;
    }
    return out;
}

namespace {

// Writes the UTF-8 form of one code point at `out`; returns where it ends.
char* putUtf8(char* out, std::uint32_t code) {
    // Writes 1 to 4 bytes. Callers pass at most U+10FFFF.
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// UTF-16 units to UTF-8, a unit at a time from `next` (which returns false at the end); unpaired surrogates
// become U+FFFD. `units` is about the number of units `next` gives, to size the result.
template <typename NextUnit> std::string unitsToUtf8(NextUnit next, std::size_t units) {
    std::string out;
    out.reserve(units + units / 2);
    char buffer[1024]; // written in runs, so that each character costs no check of the string's room
    char* end = buffer;
    char16_t unit = 0;
    bool pending = false; // `unit` was read ahead and is still to be written
    for (;;) {
        if (!pending && !next(unit))
            break;
        pending = false;
        std::uint32_t code = unit;
        // A high surrogate reads one unit ahead to find its low half. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (code >= 0xD800 && code <= 0xDBFF) {
            char16_t low = 0;
            if (!next(low)) {
                code = 0xFFFD;
            } else if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                // The unit that was not a low surrogate is kept pending, so the next pass decodes
                // it instead of dropping it.
                code = 0xFFFD;
                unit = low;
                pending = true;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A lone low surrogate is replaced too.
            code = 0xFFFD;
        }
        // Flushes while at least 4 bytes remain free, the most putUtf8 writes.
        if (end + 4 > buffer + sizeof buffer) {
            out.append(buffer, end);
            end = buffer;
        }
        end = putUtf8(end, code);
    }
    out.append(buffer, end);
    return out;
}

} // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::size_t i = 0;
    return unitsToUtf8(
        [&](char16_t& unit) {
            if (i >= text.size())
                return false;
            unit = text[i++];
            return true;
        },
        text.size());
}

std::string textToUtf8(std::string_view bytes) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    // An FF FE marker means compressed text, which starts in one-byte mode.
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        i = 2;
        bool oneByte = true;
        return unitsToUtf8(
            [&](char16_t& unit) {
                // Each 00 byte flips the width, and several in a row flip it repeatedly before a
                // unit is read.
                while (i < bytes.size() && at(i) == 0) {
                    oneByte = !oneByte;
                    ++i;
                }
                // In two-byte mode a single trailing byte ends the text.
                if (i >= bytes.size() || (!oneByte && i + 1 >= bytes.size()))
                    return false;
                unit = oneByte ? at(i) : static_cast<char16_t>(at(i) | (at(i + 1) << 8));
                i += oneByte ? 1 : 2;
                return true;
            },
            bytes.size());
    }
    return unitsToUtf8(
        [&](char16_t& unit) {
            // Plain UTF-16LE; an odd trailing byte is ignored.
            if (i + 1 >= bytes.size())
                return false;
            unit = static_cast<char16_t>(at(i) | (at(i + 1) << 8));
            i += 2;
            return true;
        },
        bytes.size() / 2);
}

std::string encodeText(std::u16string_view text, bool compress) {
    // Only one-byte mode is ever written, so no mode switch (a 00 byte) can occur: that keeps characters
    // whose low byte is 00, such as U+4E00, out of any compressed value.
    bool oneByte = compress && text.size() >= 3 && text.size() <= 1024;
    for (char16_t c : text)
        if (c == 0 || c > 0xFF)
            oneByte = false;
    std::string out;
    if (oneByte) {
        out.reserve(text.size() + 2);
        out += '\xFF';
        out += '\xFE';
        for (char16_t c : text)
            out += static_cast<char>(c);
        return out;
    }
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first, so U+4E00 is written as 00 4E.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::u16string decodeText(std::string_view bytes) {
    std::u16string out;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // Same mode rules as textToUtf8, but the result is UTF-16 units with no surrogate checks.
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        bool oneByte = true;
        std::size_t i = 2;
        while (i < bytes.size()) {
            if (at(i) == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                out += static_cast<char16_t>(at(i));
                ++i;
            } else if (i + 1 < bytes.size()) {
                out += static_cast<char16_t>(at(i) | (at(i + 1) << 8));
                i += 2;
            } else {
                break;
            }
        }
        return out;
    }
    // An odd trailing byte is dropped.
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(at(i) | (at(i + 1) << 8));
    return out;
}

std::string generalLegacyKey(std::u16string_view text) {
    // General sort order codes (legacy), from the published index code tables: letters a..z and digits 0..9.
    static constexpr unsigned char Letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                                  0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                                  0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    // The key is 7F, one code per character, then 01 00. Letters are matched without regard to
    // case.
    std::string key(1, '\x7F');
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z')
            key += static_cast<char>(Letters[c - u'a']);
        else if (c >= u'A' && c <= u'Z')
            key += static_cast<char>(Letters[c - u'A']);
        else if (c >= u'0' && c <= u'9')
            key += static_cast<char>(0x36 + 2 * (c - u'0'));
        else
            throw std::runtime_error("no General sort order index code for character U+" +
                                     std::to_string(static_cast<unsigned>(c)) + " in an indexed text value");
    }
    key += '\x01';
    key += '\x00';
    return key;
}

std::optional<std::string> indexKeyPart(ColumnType type, std::uint16_t sortLcid, const Value& value,
                                        bool ascending) {
    std::string part;
    if (isNull(value)) {
        // A NULL part is the single byte 00, and every non-null part begins with 7F, so ascending
        // NULLs sort first.
        part.assign(1, '\0');
    } else {
        auto bigEndian = [&](std::uint32_t bits, int bytes) {
            part = "\x7F";
            for (int i = bytes - 1; i >= 0; --i)
                part += static_cast<char>((bits >> (8 * i)) & 0xFF);
        };
        switch (type) {
        case ColumnType::Long:
            // Flipping the sign bit and writing big-endian makes byte order match signed order: -1
            // becomes 7F FF FF FF and 0 becomes 80 00 00 00.
            bigEndian(static_cast<std::uint32_t>(std::get<std::int64_t>(value)) ^ 0x80000000u, 4);
            break;
        case ColumnType::Int16:
            // The value is masked to 16 bits before the flip, so -2 gives 0xFFFE ^ 0x8000 = 7F FE.
            bigEndian((static_cast<std::uint32_t>(std::get<std::int64_t>(value)) & 0xFFFF) ^ 0x8000u, 2);
            break;
        case ColumnType::Byte:
            // Byte is unsigned, so it gets no flip.
            bigEndian(static_cast<std::uint32_t>(std::get<std::int64_t>(value)) & 0xFF, 1);
            break;
        case ColumnType::Text:
            // Only General sort text has a key here. Other sort orders and other column types
            // return nullopt. The value must hold the alternative the type expects, or std::get
            // throws.
            if (sortLcid != LcidGeneral)
                return std::nullopt;
            part = generalLegacyKey(utf8ToUtf16(std::get<std::string>(value)));
            break;
        default:
            return std::nullopt;
        }
    }
    // Descending keys invert every byte, the 7F or 00 prefix included.
    if (!ascending)
        for (char& b : part)
            b = static_cast<char>(~static_cast<unsigned char>(b));
    return part;
}

} // namespace jet4
