/*
 * Turns the raw bytes of a guide field into tidy UTF-8 and makes the folded forms used for search
 * and name comparison. CleanGuideText walks the bytes once: plain runs are copied whole, and the
 * rest is decoded one character at a time from UTF-8, a legacy encoding or an entity. Both ways
 * end in one Writer, which remembers a blank that is still owed, so output must go through it for
 * the blank rules to hold. The lookup tables are built on first use and then only read.
 */
#include "core/GuideText.h"

#include "core/ChannelList.h"
#include "core/Utf8.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// Windows-1252's letters at 0x80..0x9F (0 where it has none).
constexpr std::array<char16_t, 32> western80 = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// U+00A0 counts as a blank, so a no-break space, written as a letter or as "&nbsp;", folds into
// its neighbours like any other space.
bool isBlank(char32_t code)
{
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == 0xA0;
}

// Tab, line feed and carriage return are left out because put() asks this first and would
// otherwise lose them before isBlank() sees them.
bool isDropped(char32_t code)
{
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0x7F
        || (code >= 0x80 && code < 0xA0) || code == 0xFEFF || code == 0xFFFE || code == 0xFFFF;
}

// Writes one character with the blank rules: runs of blanks become one
// space (or one line break with keepLines), none at the start.
class Writer {
public:
    Writer(std::string& out, bool keepLines)
        : m_out(out)
        , m_keepLines(keepLines)
    {
    }
    // A blank is only noted, and written when the next letter comes. Trailing blanks thus never
    // reach the text, and leading ones are dropped because it is still empty. With keepLines "a \n
    // b" becomes "a\nb", without it "a b".
    void put(char32_t code)
    {
        if (isDropped(code))
            return;
        if (isBlank(code)) {
            // Only the line feed makes a line break; a carriage return is a plain blank, so "\r\n"
            // gives one break and not two.
            if (m_keepLines && code == '\n')
                m_pendingLine = true;
            m_pendingBlank = true;
            return;
        }
        if (m_pendingBlank && !m_out.empty())
            m_out += m_pendingLine ? '\n' : ' ';
        m_pendingBlank = m_pendingLine = false;
        AppendUtf8(m_out, code);
    }
    // Letters that need no look (no blank, no control), as they are.
    void putRun(const char* data, size_t size)
    {
        // The run may follow blanks that put() held back, so the one owed is written first, by the
        // same rule as there.
        if (m_pendingBlank && !m_out.empty())
            m_out += m_pendingLine ? '\n' : ' ';
        m_pendingBlank = m_pendingLine = false;
        m_out.append(data, size);
    }

private:
    std::string& m_out;
    bool m_keepLines;
    bool m_pendingBlank = false;
    bool m_pendingLine = false;
};

// The entity at text[i] == '&': its length with ";" and its code point, or 0.
size_t entityAt(std::string_view text, size_t i, char32_t& code)
{
    // Leaves room for a name of up to 32 characters and its ";". A bare "&" in a long text
    // therefore costs a short look, not a search to the end.
    const size_t limit = std::min(text.size(), i + 34);
    size_t end = i + 1;
    while (end < limit && text[end] != ';') {
        const char c = text[end];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#'))
            return 0;
        ++end;
    }
    // Reached without a ";" in range, or with "&;", which has no name. Zero tells the caller to
    // keep the "&" as text.
    if (end >= limit || end == i + 1)
        return 0;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // Eight digits at most keep the value within 32 bits in either base: 99999999 and FFFFFFFF
        // both fit, so the sum below cannot overflow.
        if (digits.empty() || digits.size() > 8)
            return 0;
        char32_t value = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return 0;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        // Zero, surrogates and values past the end of Unicode have no letter; the replacement
        // character stands in, and the entity still counts as read.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = 0xFFFD;
        code = value;
        // The length covers "&" and ";" too: "&#x20AC;" has its ";" at i + 7, so 8 bytes are
        // consumed for U+20AC.
        return end - i + 1;
    }
    code = NamedEntity(name);
    return code ? end - i + 1 : 0;
}

} // namespace

char32_t NamedEntity(std::string_view name)
{
    // XML's five, HTML's Latin-1 set (U+00A0..U+00FF in order) and the
    // punctuation and letters guides use most.
    static const std::unordered_map<std::string_view, char32_t> table = [] {
        std::unordered_map<std::string_view, char32_t> map = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' },
            { "quot", '"' }, { "apos", '\'' }, { "ndash", 0x2013 }, { "mdash", 0x2014 }, { "lsquo", 0x2018 },
            { "rsquo", 0x2019 }, { "sbquo", 0x201A }, { "ldquo", 0x201C }, { "rdquo", 0x201D }, { "bdquo", 0x201E },
            { "hellip", 0x2026 }, { "euro", 0x20AC }, { "trade", 0x2122 }, { "bull", 0x2022 }, { "dagger", 0x2020 },
            { "Dagger", 0x2021 }, { "permil", 0x2030 }, { "lsaquo", 0x2039 }, { "rsaquo", 0x203A }, { "OElig", 0x152 },
            { "oelig", 0x153 }, { "Scaron", 0x160 }, { "scaron", 0x161 }, { "Yuml", 0x178 }, { "Zcaron", 0x17D },
            { "zcaron", 0x17E }, { "fnof", 0x192 }, { "circ", 0x2C6 }, { "tilde", 0x2DC }, { "ensp", 0x2002 },
            { "emsp", 0x2003 }, { "thinsp", 0x2009 }, { "zwnj", 0x200C }, { "zwj", 0x200D }, { "lrm", 0x200E },
            { "rlm", 0x200F }, { "prime", 0x2032 }, { "Prime", 0x2033 }, { "larr", 0x2190 }, { "rarr", 0x2192 },
            { "hearts", 0x2665 }, { "star", 0x2606 } };
        static const char* const latin1[96] = { "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect",
            "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute",
            "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc",
            "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml",
            "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute",
            "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave",
            "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide",
            "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml" };
        // The position gives the code point, so the order of the names must not change: "Agrave"
        // is at index 32 and becomes 0xA0 + 32 = 0xC0. The keys are views of string literals,
        // which outlive the map.
        for (char32_t i = 0; i < 96; ++i)
            map.emplace(latin1[i], 0xA0 + i);
        return map;
    }();
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

// Entities are decoded once, since the result is not scanned again: "&amp;lt;" gives the text
// "&lt;" and not "<".
CleanedText CleanGuideText(std::string_view raw, GuideEncoding encoding, bool keepLines)
{
    // Bytes that need a look: blanks and controls, "&", and all but ASCII.
    static const auto special = [] {
        std::array<bool, 256> table {};
        for (int c = 0; c <= ' '; ++c)
            table[static_cast<size_t>(c)] = true;
        table['&'] = true;
        table[0x7F] = true;
        for (int c = 0x80; c < 0x100; ++c)
            table[static_cast<size_t>(c)] = true;
        return table;
    }();
    CleanedText result;
    result.text.reserve(raw.size());
    Writer writer(result.text, keepLines);
    size_t i = 0;
    const size_t n = raw.size();
    while (i < n) {
        // A run of plain letters goes over whole: ASCII, single spaces
        // between words, and UTF-8 letters that need no look.
        size_t run = i;
        while (run < n) {
            const auto b = static_cast<unsigned char>(raw[run]);
            if (!special[b]) {
                ++run;
            } else if (b == ' ' && run > i && run + 1 < n && static_cast<unsigned char>(raw[run + 1]) > ' '
                && raw[run + 1] != '&') {
                // A space joins the run only after something already in it and before a byte above
                // 0x20 that is not "&". In "one  two" the run stops at the first of the two
                // spaces, and put() then folds them.
                ++run;
            } else if (b >= 0xC3 && b < 0xE0 && run + 1 < n
                && (static_cast<unsigned char>(raw[run + 1]) & 0xC0) == 0x80) {
                // The lead byte C2 is not taken here, because its range holds control characters
                // and the no-break space, which need the rules in put().
                run += 2;
            } else if (b >= 0xE1 && b < 0xEF && b != 0xED && run + 2 < n
                && (static_cast<unsigned char>(raw[run + 1]) & 0xC0) == 0x80
                && (static_cast<unsigned char>(raw[run + 2]) & 0xC0) == 0x80) {
                // Leads E0, ED and EF are left to the slower path: with them a correct byte
                // pattern can still be an overlong form, a surrogate, a BOM or a non-character.
                run += 3;
            } else {
                break;
            }
        }
        if (run > i) {
            writer.putRun(raw.data() + i, run - i);
            i = run;
            continue;
        }
        const char c = raw[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            char32_t code = 0;
            size_t length = 0;
            if (c == '&' && (length = entityAt(raw, i, code)) > 0) {
                writer.put(code);
                i += length;
            } else {
                // Takes blanks, controls and an "&" that begins no entity; the text after such an
                // "&" is then read as ordinary letters.
                writer.put(byte);
                ++i;
            }
            continue;
        }
        char32_t code = 0;
        if (encoding == GuideEncoding::Utf8) {
            if (const size_t length = Utf8SequenceLength(raw, i, code)) {
                // Only U+0080..U+00BF (C2 ..) and the BOM and non-characters (EF ..) need a look.
                if (byte != 0xC2 && byte != 0xEF)
                    writer.putRun(raw.data() + i, length);
                else
                    writer.put(code);
                i += length;
                continue;
            }
            // A byte that begins no UTF-8 letter: the legacy letter it stands for.
            result.recoded = true;
            const char single[1] = { c };
            // The byte is converted alone and its UTF-8 result decoded again, so that a blank or
            // control character coming out of it still meets the rules in put().
            const std::string letter = ConvertUtf8Letters(std::string_view(single, 1));
            size_t at = 0;
            while (at < letter.size()) {
                const size_t length = Utf8SequenceLength(letter, at, code);
                // A length of zero would leave the position where it is and the loop without an
                // end.
                if (length == 0)
                    break;
                writer.put(code);
                at += length;
            }
            ++i;
            continue;
        }
        // From 0xA0 up the byte is its own code point, as in Latin-1; below that the table
        // decides, so 0x80 becomes U+20AC. A zero there means no letter, and nothing is written.
        code = byte < 0xA0 ? western80[byte - 0x80] : byte;
        if (code)
            writer.put(code);
        ++i;
    }
    return result;
}

std::string FoldCase(std::string_view text)
{
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // For pure ASCII, case folding is just lower-casing, so the short way gives the same result as
    // Qt without the trip through UTF-16.
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

// Works on whole code points, since a letter outside the basic plane would otherwise appear as two
// surrogates and be lost. Marks are kept, so a combining accent still tells names apart. "Film+ 2"
// gives "film2", and a name of punctuation alone gives an empty key.
std::string MatchKey(std::string_view name)
{
    const QString folded = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
    std::string key;
    key.reserve(static_cast<size_t>(folded.size()));
    for (const char32_t code : folded.toUcs4())
        if (QChar::isLetterOrNumber(code) || QChar::isMark(code))
            AppendUtf8(key, code);
    return key;
}
