#pragma once

#include <QDateTime>

// OLE Automation dates: days since 30 December 1899 as a double, the fraction
// being the time of day, in local time. Tasks store their times this way.
using TDateTime = double;

// Far-future bound: 11 November 2099 00:00.
constexpr TDateTime FarFuture = 73000.0;

// What a date can be: 1 January 100 00:00 to 31 December 9999 23:59:59.999.
constexpr TDateTime MinOleDate = -657434.0;
constexpr TDateTime MaxOleDate = 2958465.0 + 86399999.0 / 86400000.0;

// A finite value between MinOleDate and MaxOleDate. A task file may hold
// anything in its date fields (NaN, infinities, 1e300): such a value is
// checked here before any conversion to an integer, and is no date at all.
bool IsUsableOleDate(TDateTime value);

TDateTime ToOleDate(const QDateTime& local);
// An invalid QDateTime for a value that is no usable date.
QDateTime FromOleDate(TDateTime value);

// The calendar day and the time on the clock of an OLE date, without a time
// zone (a time the clock skips stays as it is written).
QDate OleCalendarDate(TDateTime value);
QTime OleClockTime(TDateTime value);

// The current local date-time, from the injectable clock.
TDateTime OleNow();

// Whole days and time of day, as the Delphi Int and Frac do (toward zero).
double OleInt(TDateTime value);
double OleFrac(TDateTime value);

// The user's short date and long time (with seconds, without a time-zone
// name), from QLocale(): the user's locale unless a test sets another. Blank
// for a value that is no usable date.
QString FormatShortDate(TDateTime value);
QString FormatLongTime(TDateTime value);
// "Tue 12/22/26 20:00:00": the short weekday, short date and long time of
// the wall clock; timeFormat is LongTimeFormat() (asked once by callers that
// format many).
QString FormatWeekdayDateTime(TDateTime value, const QString& timeFormat);
QString FormatWeekdayDateTime(TDateTime value);
QString LongTimeFormat();
// A QLocale time format without its time-zone field.
QString WithoutTimeZone(const QString& format);
