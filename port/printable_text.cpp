/*
 * Escapes text for a terminal by walking it one UTF-8 sequence at a time. utf8Sequence decodes and
 * checks each sequence, and isControl flags C0, DEL and C1 code points. Those sequences, and any
 * byte that starts no valid sequence, become \xNN, while every other character is copied
 * unchanged.
 */
#include "port/printable_text.h"

#include <algorithm>
#include <cstdint>

namespace {

void appendEscaped(std::string &shown, unsigned char byte)
{
    constexpr std::string_view digits = "0123456789abcdef";
    shown += "\\x";
    // The high nibble comes first, then the low one, in lowercase: byte 0x1B becomes \x1b.
    shown += digits[byte >> 4];
    shown += digits[byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence at the start of `text`, and
// its code point; 0 for a byte that starts none (a stray continuation, an
// overlong form, a surrogate, past U+10FFFF, or cut short).
std::size_t utf8Sequence(std::string_view text, std::uint32_t &codePoint)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[index]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // Overlong forms fail here: C0 80 decodes to 0, which is below the 0x80 that a two-byte form
    // must reach.
    return codePoint < smallest || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

bool isControl(std::uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

}

std::string printableText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text, codePoint);
        if (length == 0 || isControl(codePoint)) {
            // An invalid sequence escapes only its first byte and moves on by one, so the bytes
            // after it are judged afresh. A control character escapes every byte of its sequence:
            // C1 U+0085, stored as C2 85, becomes \xc2\x85.
            for (std::size_t index = 0; index < std::max<std::size_t>(length, 1); ++index)
                appendEscaped(shown, static_cast<unsigned char>(text[index]));
            text.remove_prefix(std::max<std::size_t>(length, 1));
            continue;
        }
        shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}
