/*
 * Converts text between UTF-8 and GBK with iconv. Each public function opens its own converter,
 * owned by a unique_ptr whose deleter calls iconv_close, and runs the shared convert loop with its
 * own error policy. fromUtf8 throws a message naming the bad character and where it is.
 * fromUtf8Lossy writes "?" and skips the whole bad sequence. toUtf8 writes U+FFFD and skips one
 * byte. The UTF-8 decoding helpers serve only the error messages and the skip lengths.
 */
#include "Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace gbk {
namespace {

struct IconvCloser {
    // The handle is held as void* so unique_ptr can own it; casting it back requires iconv_t to be
    // a pointer type.
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    return IconvHandle(cd);
}

// Length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that cannot start one.
std::size_t utf8SequenceLength(unsigned char lead) {
    // Bytes 0x80–0xC1 and 0xF5 and above return 0: continuation bytes and leads that cannot begin
    // a valid sequence.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

std::size_t countCharacters(std::string_view utf8, std::size_t endByte) {
    std::size_t count = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx) before endByte. For "猫a" with
    // endByte 3 the count is 1, so an error there is reported at character 2.
    for (std::size_t i = 0; i < endByte && i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string describeCharacter(std::string_view utf8, std::size_t at) {
    std::size_t length = utf8SequenceLength(static_cast<unsigned char>(utf8[at]));
    // An invalid lead byte, or a sequence cut off by the end of the input, is shown as its hex
    // value, such as "invalid UTF-8 byte 0xFF". Continuation bytes are not validated here.
    if (length == 0 || at + length > utf8.size()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(utf8[at]));
        return std::string("invalid UTF-8 byte ") + hex;
    }
    // The mask 0x7F >> length keeps the lead byte's payload bits, and each continuation byte adds
    // six more. For C3 A9: 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9, printed as U+00E9.
    std::uint32_t code = length == 1 ? static_cast<unsigned char>(utf8[at])
                                     : static_cast<unsigned char>(utf8[at]) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", code);
    return "character \"" + std::string(utf8.substr(at, length)) + "\" (" + hex + ")";
}

// Runs `cd` over `input`; at each byte it cannot convert, calls onError(offset) which returns how many input
// bytes to skip and appends its replacement to `out`.
template <typename OnError> std::string convert(iconv_t cd, std::string_view input, OnError onError) {
    std::string out;
    out.reserve(input.size() * 2 + 16);
    // Output passes through this stack buffer and is appended after every iconv call, so output of
    // any length is handled by looping on E2BIG.
    char buffer[4096];
    std::size_t pos = 0;
    // Resets the converter's shift state before the first call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (pos < input.size()) {
        char* in = const_cast<char*>(input.data() + pos);
        std::size_t inLeft = input.size() - pos;
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // pos moves to wherever iconv stopped reading, whether it finished, filled the buffer or
        // hit a bad byte.
        pos = static_cast<std::size_t>(in - input.data());
        // Success means all input was consumed, so the loop ends with pos == size.
        if (rc != static_cast<std::size_t>(-1))
            continue;
        // E2BIG only means the buffer was full; its contents were already appended, so conversion
        // resumes at the new pos.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (incomplete sequence at the end): the byte at pos cannot be converted.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // onError must return at least 1 or throw; a return of 0 would never advance pos.
        pos += onError(pos, out);
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // With null input, this final call writes any closing shift sequence.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return out;
}

} // namespace

std::string fromUtf8(std::string_view utf8) {
    IconvHandle cd = openConverter("GBK", "UTF-8");
    // This callback always throws, and the handle's deleter still closes the converter as the
    // exception unwinds.
    return convert(static_cast<iconv_t>(cd.get()), utf8, [&](std::size_t at, std::string&) -> std::size_t {
        throw std::runtime_error("GBK cannot hold the " + describeCharacter(utf8, at) + " at character " +
                                 std::to_string(countCharacters(utf8, at) + 1) + " (byte offset " +
                                 std::to_string(at) + ")");
    });
}

std::string fromUtf8Lossy(std::string_view utf8) {
    IconvHandle cd = openConverter("GBK", "UTF-8");
    return convert(static_cast<iconv_t>(cd.get()), utf8,
                   [&](std::size_t at, std::string& out) -> std::size_t {
                       // Each skipped unit adds exactly one "?".
                       out += '?';
                       std::size_t length = utf8SequenceLength(static_cast<unsigned char>(utf8[at]));
                       if (length == 0 || at + length > utf8.size())
                           return 1;
                       // If any continuation byte is missing, only the lead byte is skipped and
                       // the next byte is retried on its own. A complete sequence that GBK lacks
                       // is skipped whole, as a single "?".
                       for (std::size_t k = 1; k < length; ++k)
                           if ((static_cast<unsigned char>(utf8[at + k]) & 0xC0) != 0x80)
                               return 1;
                       return length;
                   });
}

std::string toUtf8(std::string_view gbkBytes) {
    IconvHandle cd = openConverter("UTF-8", "GBK");
    return convert(static_cast<iconv_t>(cd.get()), gbkBytes,
                   [](std::size_t, std::string& out) -> std::size_t {
                       // Appends U+FFFD as UTF-8 bytes; returning 1 yields one replacement per bad
                       // byte.
                       out += "\xEF\xBF\xBD";
                       return 1;
                   });
}

} // namespace gbk
