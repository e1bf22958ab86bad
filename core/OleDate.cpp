#include "core/OleDate.h"

#include "core/Clock.h"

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

QDateTime FromOleDate(TDateTime value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    qint64 ms = std::llround(fraction * msPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(msPerDay)) {
        ms -= static_cast<qint64>(msPerDay);
        days += value >= 0 ? 1 : -1;
    }
    // A local time that the clock skips (spring forward) resolves to the
    // moment after the gap, as QDateTime does.
    return QDateTime(oleEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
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

QString LongTimeFormat()
{
    // QLocale's long format carries a time-zone name ("t"); drop it.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QString FormatShortDate(TDateTime value)
{
    return QLocale::system().toString(FromOleDate(value).date(), QLocale::ShortFormat);
}

QString FormatLongTime(TDateTime value)
{
    return QLocale::system().toString(FromOleDate(value).time(), LongTimeFormat());
}
