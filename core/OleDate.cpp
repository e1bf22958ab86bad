#include "core/OleDate.h"

#include "core/Clock.h"
#include "core/Language.h"

#include <QLocale>
#include <cmath>

namespace {
const QDate oleEpoch(1899, 12, 30);
constexpr double msPerDay = 86400000.0;
} // namespace

TDateTime ToOleDate(const QDateTime& local)
{
    const QDateTime t = local.toLocalTime();
    const double days = static_cast<double>(oleEpoch.daysTo(t.date()));
    const double fraction = t.time().msecsSinceStartOfDay() / msPerDay;
    // Dates before the epoch count their time of day away from zero.
    return days >= 0 ? days + fraction : days - fraction;
}

bool IsUsableOleDate(TDateTime value)
{
    return std::isfinite(value) && value >= MinOleDate && value <= MaxOleDate;
}

namespace {

// The calendar day and the time on the clock of an OLE date; both invalid
// for a date that is not usable.
std::pair<QDate, QTime> FromOleDateParts(TDateTime value)
{
    // Before any integer conversion: NaN or 1e300 would make it undefined.
    if (!IsUsableOleDate(value))
        return {};
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    qint64 ms = std::llround(fraction * msPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(msPerDay)) {
        ms -= static_cast<qint64>(msPerDay);
        days += value >= 0 ? 1 : -1;
    }
    return { oleEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)) };
}

} // namespace

QDateTime FromOleDate(TDateTime value)
{
    if (!IsUsableOleDate(value))
        return {};
    const auto [date, time] = FromOleDateParts(value);
    const QDateTime result(date, time);
    if (result.isValid())
        return result;
    // A wall-clock time that the clock skips (spring forward, 02:30 when 02:00
    // becomes 03:00) is invalid to Qt 6.4. Read it with the offset in force
    // before the gap, as mktime does: 02:30 becomes 03:30.
    const QDateTime wallAsUtc(date, time, Qt::UTC);
    const int offsetBefore = wallAsUtc.addSecs(-6 * 3600).toLocalTime().offsetFromUtc();
    return wallAsUtc.addSecs(-offsetBefore).toLocalTime();
}

QDate OleCalendarDate(TDateTime value)
{
    return FromOleDateParts(value).first;
}

QTime OleClockTime(TDateTime value)
{
    return FromOleDateParts(value).second;
}

TDateTime OleNow()
{
    return ToOleDate(Clock::currentDateTime());
}

double OleInt(TDateTime value)
{
    return std::trunc(value);
}

double OleFrac(TDateTime value)
{
    return value - std::trunc(value);
}

// QLocale() is the user's locale (QLocale::system()) unless a test has set
// another default.
QString LongTimeFormat()
{
    return WithoutTimeZone(QLocale().timeFormat(QLocale::LongFormat));
}

QString WithoutTimeZone(const QString& format)
{
    // QLocale's long format carries a time-zone name ("t", "(t)" in Croatian
    // and Spanish, in front in Chinese); the grid shows wall-clock times only.
    // Quoted text is literal and stays.
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (ch == QLatin1Char('\'')) {
            quoted = !quoted;
            result += ch;
            continue;
        }
        if (quoted || ch != QLatin1Char('t')) {
            result += ch;
            continue;
        }
        while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t'))
            ++i;
        if (result.endsWith(QLatin1Char('(')) && i + 1 < format.size() && format[i + 1] == QLatin1Char(')')) {
            result.chop(1);
            ++i;
        }
        while (result.endsWith(QLatin1Char(' ')))
            result.chop(1);
    }
    return result.trimmed();
}

QString FormatShortDate(TDateTime value)
{
    if (!IsUsableOleDate(value))
        return {};
    const QLocale locale;
    // Qt gives the C locale a short date with a month name ("23 Dec 2026") that
    // does not fit the date column; POSIX's own short date for it is %m/%d/%y.
    // The calendar day of a wall-clock date needs no time zone (and so no
    // look at the zone files for each of a thousand rows).
    const QDate date = OleCalendarDate(value);
    if (locale.language() == QLocale::C)
        return locale.toString(date, QStringLiteral("MM/dd/yy"));
    return locale.toString(date, QLocale::ShortFormat);
}

QString FormatWeekdayDateTime(TDateTime value, const QString& timeFormat)
{
    const QLocale locale;
    // The day's name stands in a sentence of the interface language: in
    // that language where the user's locale speaks another one ("Sat" in a
    // Croatian sentence otherwise); the date and time keep the user's formats.
    const QLocale::Language interface = LanguageBase == 200 ? QLocale::Slovenian
        : LanguageBase == 300                               ? QLocale::Croatian
                                                            : QLocale::English;
    const QLocale days = locale.language() == interface ? locale : QLocale(interface);
    return days.dayName(OleCalendarDate(value).dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
        + FormatShortDate(value) + QLatin1Char(' ') + locale.toString(OleClockTime(value), timeFormat);
}

QString FormatWeekdayDateTime(TDateTime value)
{
    return FormatWeekdayDateTime(value, LongTimeFormat());
}

QString FormatLongTime(TDateTime value)
{
    if (!IsUsableOleDate(value))
        return {};
    // The wall-clock time as stored, as for the date: no look at the zone
    // files for each of a thousand rows.
    return QLocale().toString(OleClockTime(value), LongTimeFormat());
}
