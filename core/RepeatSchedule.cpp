#include "core/RepeatSchedule.h"

#include "core/TaskWindow.h"

#include <cmath>

namespace {

// The whole days of a non-negative OLE date and its time of day.
double DayOf(TDateTime value)
{
    return OleInt(value);
}

} // namespace

uint8_t WeekdayBit(TDateTime date)
{
    if (!IsUsableOleDate(date))
        return 0;
    // Day 0, 30 December 1899, was a Saturday (Monday-based index 5).
    const int64_t day = static_cast<int64_t>(DayOf(date));
    const int64_t monday0 = ((day + 5) % 7 + 7) % 7;
    return static_cast<uint8_t>(1u << monday0);
}

TDateTime NextOccurrence(TDateTime start, uint8_t mask)
{
    mask &= RepeatDaysMask;
    if (mask == 0 || !IsUsableOleDate(start))
        return start;
    const double timeOfDay = OleFrac(start);
    for (int days = 1; days <= 7; ++days) {
        const double day = DayOf(start) + days;
        if (WeekdayBit(day) & mask)
            return day + timeOfDay;
    }
    return start; // not reached: a mask with a day finds it within a week
}

TDateTime FirstOccurrenceOnOrAfter(TDateTime start, uint8_t mask)
{
    mask &= RepeatDaysMask;
    if (mask == 0 || !IsUsableOleDate(start) || (WeekdayBit(start) & mask))
        return start;
    return NextOccurrence(start, mask);
}

bool AdvanceRepeatingTask(TTaskRecord& task, TDateTime now)
{
    const uint8_t mask = RepeatMask(task);
    if (mask == 0)
        return false;
    // A damaged date (NaN, out of the calendar) does not move: nothing would be gained.
    if (!IsUsableOleDate(task.StartTime) || !IsUsableOleDate(task.EndTime) || !IsUsableOleDate(now))
        return false;
    const TDateTime length = task.EndTime - task.StartTime;
    // Far behind (a list not used for months): whole weeks at once, which keep the weekday and the time.
    const double weeksBehind = std::floor((now - task.EndTime) / 7) - 1;
    if (weeksBehind > 0 && IsUsableOleDate(task.StartTime + weeksBehind * 7)) {
        task.StartTime += weeksBehind * 7;
        task.EndTime = task.StartTime + length;
    }
    // The occurrence whose window closed, then any that passed meanwhile.
    // Bounded: a task years behind moves on in steps of a week at most.
    int step = 0;
    do {
        task.StartTime = NextOccurrence(task.StartTime, mask);
        task.EndTime = task.StartTime + length;
    } while (RecordingWindowEnd(task) <= now && ++step < 5000);
    return true;
}
