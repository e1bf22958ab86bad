#pragma once

#include <QDateTime>

// OLE Automation dates: days since 30 December 1899 as a double, the fraction
// being the time of day, in local time. Tasks store their times this way.
using TDateTime = double;

// Far-future bound: 11 November 2099 00:00.
constexpr TDateTime FarFuture = 73000.0;

TDateTime ToOleDate(const QDateTime& local);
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
// name), from QLocale(): the user's locale unless a test sets another.
QString FormatShortDate(TDateTime value);
QString FormatLongTime(TDateTime value);
QString LongTimeFormat();
// A QLocale time format without its time-zone field.
QString WithoutTimeZone(const QString& format);
