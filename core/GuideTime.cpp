/*
 * Converts between the time texts of guides and the command line and instants in seconds since
 * 1970. ParseXmltvTime does its own calendar arithmetic with the helpers above it and so does not
 * depend on the machine's time zone. The two formatting functions and ParseLocalInstant do depend
 * on it, through the C library, Qt and the OLE date helpers.
 */
#include "core/GuideTime.h"

#include "core/CommandLine.h"
#include "core/OleDate.h"

#include <QDateTime>

#include <ctime>

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last in
    // the year. For 1970-01-01 this gives year 1969, era 4, year 369 of the era and day 306, and
    // the sum below comes to exactly 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leapYear(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs a month from 1 to 12, as it indexes the table directly; ParseXmltvTime checks the month
// before it calls this.
unsigned daysInMonth(int64_t y, unsigned m)
{
    static const unsigned days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Wants exactly count digits. Text that is too short leaves value untouched, which is how absent
// hours, minutes and seconds stay 0.
bool digitsAt(std::string_view text, size_t pos, size_t count, int& value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<int64_t> ParseXmltvTime(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 4, 2, month) || !digitsAt(text, 6, 2, day))
        return std::nullopt;
    size_t pos = 8;
    int* const parts[] = { &hour, &minute, &second };
    for (int* part : parts) {
        // The first part that is missing ends the time. Whatever stands there must then pass as an
        // offset below, so a single stray digit makes the whole text fail.
        if (!digitsAt(text, pos, 2, *part))
            break;
        pos += 2;
    }
    // Second 60 is let through for leap seconds; the sum at the end carries it into the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
    std::string_view rest = text.substr(pos);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    int64_t offset = 0;
    if (!rest.empty() && rest != "Z" && rest != "UTC" && rest != "GMT") {
        if (rest.front() != '+' && rest.front() != '-')
            return std::nullopt;
        const int sign = rest.front() == '-' ? -1 : 1;
        int hh = 0, mm = 0;
        if (!digitsAt(rest, 1, 2, hh))
            return std::nullopt;
        size_t at = 3;
        if (at < rest.size() && rest[at] == ':')
            ++at;
        if (at < rest.size()) {
            // Minutes may be absent, but if anything follows the hours it must be two digits that
            // end the text: "+05:30" and "+0530" pass, "+05300" does not.
            if (!digitsAt(rest, at, 2, mm) || at + 2 != rest.size())
                return std::nullopt;
        }
        if (hh > 14 || mm > 59)
            return std::nullopt;
        // The offset is how far local time is ahead of UTC, so it is subtracted below: 18:30 at
        // +0100 is 17:30 UTC.
        offset = sign * (hh * 3600 + mm * 60);
    }
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600
        + minute * 60 + second - offset;
}

std::string FormatLocalInstant(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    localtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string FormatIsoInstant(int64_t seconds)
{
    // Qt writes an offset in ISO form only for a time that carries one, so the local offset at
    // this very instant is asked for and fixed first.
    return QDateTime::fromSecsSinceEpoch(seconds)
        .toOffsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc())
        .toString(Qt::ISODate)
        .toStdString();
}

std::optional<int64_t> ParseLocalInstant(const std::string& text)
{
    const std::optional<TDateTime> local = ParseLocalDateTime(text);
    if (!local)
        return std::nullopt;
    return FromOleDate(*local).toSecsSinceEpoch();
}
