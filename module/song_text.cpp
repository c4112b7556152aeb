/*
 * Turns bytes taken from a song into strings: fixedWidthText cuts one fixed-width field out of a
 * byte span, and printableText filters any such string for a terminal. Printable ASCII, the
 * control bytes named in keep and well-formed UTF-8 characters pass; every other byte becomes '?'.
 */
#include "module/song_text.h"

namespace qz5m::song {

std::string fixedWidthText(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length)
{
    std::string text;
    // Stops at whichever comes first: the field's end, the span's end or a NUL. For example,
    // offset 17 and length 20 over a 30-byte span read bytes 17..29 only.
    for (std::size_t i = offset; i < offset + length && i < bytes.size() && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string printableText(std::string_view text, std::string_view keep)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if ((lead >= 0x20 && lead < 0x7F) || (lead < 0x20 && keep.find(text[at]) != std::string_view::npos)) {
            shown += text[at++];
            continue;
        }
        // A UTF-8 sequence of two to four bytes, shortest form, for a
        // character from U+00A0 (below it: the C1 control characters).
        const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                            : 0;
        // The payload bits of the lead byte. When length is 0 the value is never used.
        uint32_t code = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        int k = 1;
        // Stops early at a byte that is not a continuation byte (10xxxxxx) or at the end of text,
        // which leaves k short of length.
        for (; length && k < length && at + k < text.size(); ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80)
                break;
            code = code << 6 | (next & 0x3Fu);
        }
        // Rejects overlong forms and surrogates. For example, C2 80 decodes to 0x02<<6|0 = 0x80,
        // which is below 0xA0, so it shows as '?'.
        const uint32_t smallest = length == 2 ? 0xA0 : length == 3 ? 0x800 : 0x10000;
        if (length && k == length && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            shown.append(text.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            shown += '?';
            // Only the lead byte is replaced. The bytes after it are examined again on their own,
            // so a stray continuation byte (which has length 0) also becomes '?'.
            ++at;
        }
    }
    return shown;
}

}  // namespace qz5m::song
