#pragma once

#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <cstdint>

// Repeating tasks. A repeating task's StartTime is always its next
// occurrence; when that occurrence's window ends, the task moves on to the
// next day of its repeat mask (core/TaskWindow.h) at the same local
// wall-clock time, and keeps its length.
//
// Times are wall-clock OLE dates, so a daylight-saving change does not move
// an occurrence on the clock: 20:00 stays 20:00 (23 or 25 hours after the
// day before). A time that the clock skips in spring (02:30 when 02:00
// becomes 03:00) is read as the instant after the gap, as every OLE date is
// (FromOleDate: one hour on, 03:30); a time that the clock shows twice in
// autumn is the first of the two (still summer time).

// The masks the editor offers by name.
inline constexpr uint8_t RepeatOnce = 0;
inline constexpr uint8_t RepeatDaily = 0x7F;
inline constexpr uint8_t RepeatMondayToFriday = 0x1F;

// Bit of a date's weekday in a repeat mask: Monday 0x01 ... Sunday 0x40; 0 for
// a damaged date (IsUsableOleDate false).
uint8_t WeekdayBit(TDateTime date);

// The first occurrence strictly after the day of start, on a day of mask, at
// start's time of day. A mask of 0 (once) gives start.
TDateTime NextOccurrence(TDateTime start, uint8_t mask);

// start when its day is a day of mask, else the next occurrence (the editor:
// a task set on a Saturday to repeat Monday to Friday begins on Monday).
TDateTime FirstOccurrenceOnOrAfter(TDateTime start, uint8_t mask);

// The window of a repeating task's occurrence has closed (recorded or
// missed): moves the task on to its next occurrence, and past any further
// ones whose (padded) window has ended by now too, keeping its length; true
// when it moved. A once task stays. So several occurrences missed while
// Velnaro did not run are passed over in one step.
bool AdvanceRepeatingTask(TTaskRecord& task, TDateTime now);
