/*
 * Parses one journal line directly from its characters, without building a JSON document.
 * ReadJournalLineQuickly walks the object key by key and has a Cursor take each token; dates go on
 * through timeValue and readTime. The first thing that does not fit ends the attempt with no
 * entry. That means "not read here" rather than "bad line", since ParseJournalEntry then hands the
 * line to Qt's parser, so refusing a doubtful form is cheaper than guessing at it.
 */
#include "core/JournalLine.h"

#include "core/Utf8.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace {

// Walks over text it does not own, so that text must outlive it. Each public reader skips blanks
// first, and m_p never passes m_end. A failed string may leave the position in mid-token, so the
// caller must then give up on the line.
class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    // Moves past c only on a match, so a false result can serve as a test for what comes next, as
    // with an empty list.
    bool eat(char c)
    {
        blanks();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        blanks();
        return m_p == m_end;
    }
    // Copies unescaped runs in one piece and decodes escapes between them. On failure out may hold
    // a partial text.
    bool string(std::string& out)
    {
        out.clear();
        if (!eat('"'))
            return false;
        // Set once a raw byte outside ASCII is seen, so plain ASCII strings skip the UTF-8 check
        // at the closing quote.
        bool high = false;
        for (;;) {
            const char* start = m_p;
            while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20) {
                high |= static_cast<unsigned char>(*m_p) >= 0x80;
                ++m_p;
            }
            out.append(start, static_cast<size_t>(m_p - start));
            // JSON allows control characters in a string only as escapes; a raw one, or a line
            // that ends before the closing quote, is refused.
            if (m_p >= m_end || static_cast<unsigned char>(*m_p) < 0x20)
                return false;
            // Only a quote or a backslash can be left here. The quote ends the string; after a
            // backslash the escape is read.
            if (*m_p++ == '"')
                return !high || IsValidUtf8(out);
            if (m_p >= m_end)
                return false;
            switch (*m_p++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    char32_t low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
    }

    // What follows the word is not checked here: in "nullx" the x fails the caller's next test for
    // a comma or brace.
    bool null()
    {
        blanks();
        if (m_end - m_p >= 4 && std::string_view(m_p, 4) == "null") {
            m_p += 4;
            return true;
        }
        return false;
    }

    bool integer(int64_t& value)
    {
        blanks();
        const auto [end, error] = std::from_chars(m_p, m_end, value);
        // from_chars stops at the point of "12.5" and would report 12, so a fraction or exponent
        // is refused. A number too large for int64_t already comes back as an error.
        if (error != std::errc() || (end < m_end && (*end == '.' || *end == 'e' || *end == 'E')))
            return false;
        m_p = end;
        return true;
    }

    bool number(double& value)
    {
        blanks();
        const auto [end, error] = std::from_chars(m_p, m_end, value);
        if (error != std::errc())
            return false;
        m_p = end;
        return true;
    }

private:
    void blanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
            ++m_p;
    }
    // code must be 0 on entry, as each digit is shifted in from the right: "00e9" builds 0, 0,
    // 0xe, 0xe9.
    bool hex4(char32_t& code)
    {
        if (m_end - m_p < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<char32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    const char* m_p;
    const char* m_end;
};

// The caller makes sure that at + count lies within text. A sign or blank gives -1, which no run
// of digits can.
int digits(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DDTHH:MM:SS" with an optional fraction, then "Z" or "+HH:MM" /
// "-HH:MM", as the journal writes its times.
bool readTime(std::string_view text, std::optional<QDateTime>& when)
{
    // Date and time take 19 characters and the zone at least one more, so this length check covers
    // every fixed index below, text[19] included.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return false;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    size_t at = 19;
    int milliseconds = 0;
    if (text[at] == '.') {
        int scale = 100;
        // ".25" gives 2 * 100 + 5 * 10 = 250. After the third digit scale is 0, so further digits
        // are skipped without rounding.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
            milliseconds += (text[at] - '0') * scale;
    }
    int offset = 0;
    // The length is compared first, because at may equal text.size() after a fraction.
    if (at + 1 == text.size() && text[at] == 'Z') {
        offset = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const int hours = digits(text, at + 1, 2), minutes = digits(text, at + 4, 2);
        if (hours < 0 || minutes < 0)
            return false;
        // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600 seconds.
        offset = (hours * 3600 + minutes * 60) * (text[at] == '-' ? -1 : 1);
    } else {
        return false;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    // The digits may still name no real moment, such as 30 February or minute 75.
    if (!date.isValid() || !time.isValid())
        return false;
    when = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    return true;
}

// Accepts null as "no time" or a quoted time. The reset also clears a value left by an earlier
// copy of the same key.
bool timeValue(Cursor& in, std::optional<QDateTime>& when)
{
    if (in.null()) {
        when.reset();
        return true;
    }
    std::string text;
    return in.string(text) && readTime(text, when);
}

} // namespace

std::optional<JournalEntry> ReadJournalLineQuickly(std::string_view line)
{
    Cursor in(line);
    if (!in.eat('{'))
        return std::nullopt;
    JournalEntry entry;
    // These record that the key was present with a string value; an empty string counts.
    bool task = false;
    bool outcome = false;
    std::string key;
    if (!in.eat('}')) {
        do {
            if (!in.string(key) || !in.eat(':'))
                return std::nullopt;
            bool ok = true;
            if (key == "task") {
                ok = task = in.string(entry.task);
            } else if (key == "outcome") {
                ok = outcome = in.string(entry.outcome);
            } else if (key == "file") {
                ok = in.string(entry.file);
            } else if (key == "channel") {
                ok = in.string(entry.channel);
            } else if (key == "url") {
                ok = in.string(entry.url);
            } else if (key == "reason") {
                ok = in.string(entry.reason);
            } else if (key == "files") {
                // A repeated key replaces the earlier list instead of adding to it, just as the
                // last value wins for the other fields.
                entry.files.clear();
                ok = in.eat('[');
                if (ok && !in.eat(']')) {
                    do {
                        std::string file;
                        ok = in.string(file);
                        // Stored even if the read failed, which does no harm: the entry is dropped
                        // once ok is false.
                        entry.files.push_back(std::move(file));
                    } while (ok && in.eat(','));
                    ok = ok && in.eat(']');
                }
            } else if (key == "scheduled_start") {
                ok = timeValue(in, entry.scheduledStart);
            } else if (key == "scheduled_end") {
                ok = timeValue(in, entry.scheduledEnd);
            } else if (key == "started") {
                ok = timeValue(in, entry.started);
            } else if (key == "ended") {
                ok = timeValue(in, entry.ended);
            } else if (key == "bytes") {
                ok = in.integer(entry.bytes);
            } else if (key == "restarts") {
                int64_t restarts = 0;
                // Read at 64 bits and checked against the 32-bit range, so a larger number refuses
                // the line instead of being cut by the cast.
                ok = in.integer(restarts) && restarts >= INT32_MIN && restarts <= INT32_MAX;
                entry.restarts = static_cast<int32_t>(restarts);
            } else if (key == "covered_seconds") {
                ok = in.number(entry.coveredSeconds);
            } else {
                ok = false; // a key of another writer: the general reader decides
            }
            if (!ok)
                return std::nullopt;
        } while (in.eat(','));
        if (!in.eat('}'))
            return std::nullopt;
    }
    // Text after the closing brace refuses the line, and so does a missing task or outcome, as in
    // "{}".
    if (!in.atEnd() || !task || !outcome)
        return std::nullopt;
    return entry;
}
