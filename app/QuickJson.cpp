/*
 * Turns raw argument bytes into JSON for a request and takes the answer line apart again, with
 * nothing beyond the C++ standard library. Outgoing bytes become a quoted string when they are
 * UTF-8 and a base64 object when they are not; readBytes undoes the same two forms. Incoming text
 * goes through Reader, a recursive-descent parser whose single cursor only moves forward. A
 * failure anywhere comes back as an empty optional and ends the whole reading, so no step has to
 * put the cursor back.
 */
#include "app/QuickJson.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, at most U+10FFFF.
bool isUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            // C0 and C1 are not accepted as lead bytes, since they could only begin overlong
            // forms; two-byte codes therefore need no lower bound in the check below.
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop reads its
        // continuation bytes.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // These cases have well-formed bytes but a forbidden code: E0 80 80 decodes to 0, which is
        // overlong for three bytes; F4 90 80 80 decodes to 0x110000, above the limit; ED A0 80
        // decodes to 0xD800, a surrogate.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            // An escape takes six characters and the terminating null, so eight bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// Packs three bytes into 24 bits and writes them as four 6-bit letters; missing bytes count as
// zero bits and their letters become "=". "Ma" gives 0x4D6100, whose parts are 19, 22 and 4, hence
// "TWE=". Empty input gives an empty string.
std::string base64(const std::string& bytes)
{
    std::string encoded;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        encoded += base64Alphabet[(group >> 18) & 63];
        encoded += base64Alphabet[(group >> 12) & 63];
        encoded += i + 1 < bytes.size() ? base64Alphabet[(group >> 6) & 63] : '=';
        encoded += i + 2 < bytes.size() ? base64Alphabet[group & 63] : '=';
    }
    return encoded;
}

// Strict: padded groups of four, padding only at the end.
std::optional<std::string> unbase64(const std::string& text)
{
    // Empty text passes and gives empty bytes. The check also lets the inner loop read four
    // characters without testing the end.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int value = 0;
            // "=" counts as padding only in the third or fourth place of the last group. Its value
            // stays 0, so the shift below still moves the earlier bits to their proper place.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
            } else {
                // Once padding has begun, no letter may follow: "TW=E" is refused.
                if (padding > 0)
                    return std::nullopt;
                // strchr would match a null character with the alphabet's terminator and give the
                // index 64, so a null character is ruled out first.
                const char* at = c ? std::strchr(base64Alphabet, c) : nullptr;
                if (!at)
                    return std::nullopt;
                value = static_cast<int>(at - base64Alphabet);
            }
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        // Each padding sign takes one byte away: "TWE=" gives the group 0x4D6100 with one sign, so
        // 4D and 61 are kept and the last byte is dropped.
        bytes += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2)
            bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1)
            bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

// A JSON reader for the answer's object: strings, and objects of strings;
// a value of another kind is taken as its raw text, to be compared.
class Reader {
public:
    // Only a reference to the text is kept, so the text must outlive the reader.
    explicit Reader(const std::string& text)
        : m_text(text)
    {
    }

    // One value: a string gives its text (UTF-8), an object its members.
    struct Value {
        bool isString = false;
        std::string text; // a string's text, or a number's or literal's spelling
        std::map<std::string, Value> members;
        bool isObject = false;
    };

    // Reads one value and demands that nothing but white space follows it. The cursor is never
    // reset, so a reader serves for one call.
    std::optional<Value> document()
    {
        std::optional<Value> value = read(0);
        skipSpace();
        if (m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // Reads the value at the cursor and leaves the cursor just behind it. The outermost value has
    // depth 0 and each member one more than its object; a value at depth 5 is refused, which
    // bounds the recursion whatever the input.
    std::optional<Value> read(int depth)
    {
        skipSpace();
        if (m_at >= m_text.size() || depth > 4)
            return std::nullopt;
        Value value;
        if (m_text[m_at] == '"') {
            std::optional<std::string> text = string();
            if (!text)
                return std::nullopt;
            value.isString = true;
            value.text = std::move(*text);
            return value;
        }
        if (m_text[m_at] == '{') {
            ++m_at;
            value.isObject = true;
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return value;
            }
            for (;;) {
                skipSpace();
                std::optional<std::string> name = m_at < m_text.size() && m_text[m_at] == '"' ? string() : std::nullopt;
                skipSpace();
                // The order of the tests matters: the character is read, and the cursor moved,
                // only when there was a name and the text has not ended.
                if (!name || m_at >= m_text.size() || m_text[m_at++] != ':')
                    return std::nullopt;
                std::optional<Value> member = read(depth + 1);
                // A repeated name makes the whole text fail; emplace alone would silently keep the
                // first value.
                if (!member || value.members.count(*name))
                    return std::nullopt;
                value.members.emplace(std::move(*name), std::move(*member));
                skipSpace();
                if (m_at >= m_text.size())
                    return std::nullopt;
                const char next = m_text[m_at++];
                if (next == '}')
                    return value;
                if (next != ',')
                    return std::nullopt;
            }
        }
        // A number or a literal: its spelling, up to the next delimiter.
        const size_t begin = m_at;
        // The spelling is not checked, so "0" and "abc" both pass as they stand. strchr also finds
        // its own terminator, so a null character ends the spelling too. An array fails as a
        // member: of [1] the text "[1" is taken, and the "]" left over is neither "," nor "}".
        while (m_at < m_text.size() && std::strchr(",}] \t\r\n", m_text[m_at]) == nullptr)
            ++m_at;
        if (m_at == begin)
            return std::nullopt;
        value.text = m_text.substr(begin, m_at - begin);
        return value;
    }

    // Expects a code that is no surrogate and at most U+10FFFF. U+20AC, for example, takes the
    // three-byte branch and becomes E2 82 AC.
    static void appendUtf8(std::string& text, uint32_t code)
    {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads exactly four hex digits of either case, starting behind the "u".
    std::optional<uint32_t> hex4()
    {
        if (m_at + 4 > m_text.size())
            return std::nullopt;
        uint32_t code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_text[m_at++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return code;
    }

    // Must be called with the cursor on the opening quote; on success the cursor is behind the
    // closing one. The UTF-8 test runs on the finished text, because raw bytes are copied without
    // a look at them.
    std::optional<std::string> string()
    {
        ++m_at; // the opening quote
        std::string text;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return isUtf8(text) ? std::optional<std::string>(text) : std::nullopt;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                text += escape;
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                std::optional<uint32_t> code = hex4();
                // A low surrogate may only come second in a pair, so one standing first is
                // refused.
                if (!code || (*code >= 0xDC00 && *code <= 0xDFFF))
                    return std::nullopt;
                if (*code >= 0xD800 && *code <= 0xDBFF) {
                    if (m_at + 2 > m_text.size() || m_text[m_at] != '\\' || m_text[m_at + 1] != 'u')
                        return std::nullopt;
                    m_at += 2;
                    const std::optional<uint32_t> low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                }
                appendUtf8(text, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    const std::string& m_text;
    size_t m_at = 0;
};

// "out" or "err": a string, or {"bytes": base64}.
bool readBytes(const std::map<std::string, Reader::Value>& members, const char* name, std::string& bytes)
{
    const auto found = members.find(name);
    if (found == members.end())
        return false;
    const Reader::Value& value = found->second;
    if (value.isString) {
        bytes = value.text;
        return true;
    }
    // The object form must have "bytes" as its only member, and that member must be a string;
    // anything else is left to the full client.
    if (!value.isObject || value.members.size() != 1 || !value.members.count("bytes")
        || !value.members.at("bytes").isString)
        return false;
    const std::optional<std::string> decoded = unbase64(value.members.at("bytes").text);
    if (!decoded)
        return false;
    bytes = *decoded;
    return true;
}

} // namespace

// The base64 text goes in without escaping, since its alphabet and "=" contain neither quote nor
// backslash.
std::string JsonBytesValue(const std::string& bytes)
{
    if (isUtf8(bytes))
        return jsonString(bytes);
    return "{\"bytes\":\"" + base64(bytes) + "\"}";
}

// The outputs are filled one after the other, so out may already be changed when err fails; the
// caller must use neither after false.
bool ReadDoneAnswer(const std::string& line, std::string& out, std::string& err)
{
    const std::optional<Reader::Value> answer = Reader(line).document();
    if (!answer || !answer->isObject)
        return false;
    // The exit code is compared as spelled: a bare 0 passes, while "0" in quotes, 00 and 0.0 do
    // not.
    const auto exit = answer->members.find("exit");
    if (exit == answer->members.end() || exit->second.isString || exit->second.isObject || exit->second.text != "0")
        return false;
    return readBytes(answer->members, "out", out) && readBytes(answer->members, "err", err);
}
