/*
 * Decodes, checks, measures and builds UTF-8 one character at a time. Validation relies on one
 * strict sequence decoder, while the prefix functions only look for continuation bytes and so also
 * work on malformed text. Encoding mirrors the decoder, with the same limits between sequence
 * lengths.
 */
#include "core/Utf8.h"

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t code;
        const size_t length = Utf8SequenceLength(text, i, code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Needs i below text.size(). Use code only when the result is not 0, as a rejected sequence can
// leave it unset or half built. E2 82 AC takes code through 0x2, 0x82 and 0x20AC and returns 3.
size_t Utf8SequenceLength(std::string_view text, size_t i, char32_t& code)
{
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length;
    // The smallest code point that needs this length: C0 80 decodes to 0, below 0x80, so it is
    // refused as overlong.
    char32_t minimum;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto follow = static_cast<unsigned char>(text[i + k]);
        if ((follow & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (follow & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

size_t Utf8PrefixLength(std::string_view text, size_t maxCharacters)
{
    size_t pos = 0;
    size_t count = 0;
    while (pos < text.size() && count < maxCharacters) {
        // The first byte is taken whatever it is, so a stray continuation byte still moves the
        // loop on. C3 A9 31 with a maximum of 1 gives 2.
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
        ++count;
    }
    return pos;
}

std::string Utf8Prefix(std::string_view text, size_t maxCharacters)
{
    return std::string(text.substr(0, Utf8PrefixLength(text, maxCharacters)));
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
