// Repeating tasks: the next occurrence for each mask, at the same wall-clock
// time across both daylight-saving changes (Europe/Ljubljana).
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/TaskWindow.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

class RepeatScheduleTest : public ProgramTest {
protected:
    // CET (UTC+1), CEST (UTC+2) from the last Sunday of March 02:00 to the last Sunday of October 03:00.
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "Europe/Ljubljana", 1);
        ::tzset();
    }
};

TDateTime At(int year, int month, int day, int hour, int minute)
{
    return ToOleDate(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

constexpr uint8_t Mon = 0x01, Tue = 0x02, Wed = 0x04, Fri = 0x10, Sat = 0x20, Sun = 0x40;

TEST_F(RepeatScheduleTest, WeekdayBits)
{
    // 21 December 2026 is a Monday.
    const uint8_t expected[] = { Mon, Tue, Wed, 0x08, Fri, Sat, Sun };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(WeekdayBit(At(2026, 12, 21 + i, 20, 0)), expected[i]) << i;
}

// From each day of one week, for each mask: the day of the next occurrence.
TEST_F(RepeatScheduleTest, NextOccurrenceAcrossAWeek)
{
    struct Case {
        const char* name;
        uint8_t mask;
        int from; // day of December 2026 (21 = Monday)
        int next; // day of the next occurrence (December, or 31 + day of January)
    };
    const Case cases[] = {
        { "once stays", RepeatOnce, 22, 22 },
        { "daily, Monday", RepeatDaily, 21, 22 },
        { "daily, Sunday to Monday", RepeatDaily, 27, 28 },
        { "Monday to Friday, Monday", RepeatMondayToFriday, 21, 22 },
        { "Monday to Friday, Thursday", RepeatMondayToFriday, 24, 25 },
        { "Monday to Friday, from a Friday", RepeatMondayToFriday, 25, 28 },
        { "Monday to Friday, from a Saturday", RepeatMondayToFriday, 26, 28 },
        { "Monday to Friday, from a Sunday", RepeatMondayToFriday, 27, 28 },
        { "weekly on Tuesday", Tue, 22, 29 },
        { "weekly on Sunday, into January", Sun, 27, 31 + 3 },
        { "Tuesday and Saturday, from Tuesday", Tue | Sat, 22, 26 },
        { "Tuesday and Saturday, from Saturday", Tue | Sat, 26, 29 },
        { "Wednesday only, from Monday", Wed, 21, 23 },
        { "weekend, from Friday", Sat | Sun, 25, 26 },
        { "a bit that is no day is ignored", static_cast<uint8_t>(0x80 | Mon), 21, 28 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTime from = At(2026, 12, c.from, 20, 15);
        const TDateTime expected = c.next > 31 ? At(2027, 1, c.next - 31, 20, 15) : At(2026, 12, c.next, 20, 15);
        EXPECT_DOUBLE_EQ(NextOccurrence(from, c.mask), expected);
    }
}

// The wall-clock time stays across both changes: 23 hours of real time into
// summer, 25 out of it. In the gap the time is read as the instant after it;
// a repeated hour is the first of the two.
TEST_F(RepeatScheduleTest, SameWallClockTimeAcrossDaylightSavingChanges)
{
    struct Case {
        const char* name;
        TDateTime from;
        uint8_t mask;
        TDateTime next;
        qint64 realSeconds; // between the two instants
        int offsetAfter; // seconds east of UTC at the next occurrence
    };
    const Case cases[] = {
        { "into summer time, 20:00", At(2027, 3, 27, 20, 0), RepeatDaily, At(2027, 3, 28, 20, 0), 23 * 3600, 7200 },
        { "out of summer time, 20:00", At(2027, 10, 30, 20, 0), RepeatDaily, At(2027, 10, 31, 20, 0), 25 * 3600, 3600 },
        { "weekly across the spring change", At(2027, 3, 22, 21, 0), Mon, At(2027, 3, 29, 21, 0), 7 * 86400 - 3600,
            7200 },
        { "Monday to Friday from the Friday before the autumn change", At(2027, 10, 29, 6, 30), RepeatMondayToFriday,
            At(2027, 11, 1, 6, 30), 3 * 86400 + 3600, 3600 },
        // 02:30 on 28 March 2027 is not on the clock: the instant after the gap, one hour on (03:30 CEST).
        { "a start in the spring gap", At(2027, 3, 27, 2, 30), RepeatDaily, 0, 24 * 3600, 7200 },
        // 02:30 on 31 October 2027 comes twice: the first, still CEST.
        { "a start in the repeated hour", At(2027, 10, 30, 2, 30), RepeatDaily, At(2027, 10, 31, 2, 30), 86400, 7200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTime next = NextOccurrence(c.from, c.mask);
        if (c.next != 0) {
            EXPECT_DOUBLE_EQ(next, c.next);
        }
        EXPECT_DOUBLE_EQ(OleFrac(next), OleFrac(c.from)); // the same time on the clock
        const QDateTime before = FromOleDate(c.from);
        const QDateTime after = FromOleDate(next);
        ASSERT_TRUE(after.isValid());
        EXPECT_EQ(before.secsTo(after), c.realSeconds);
        EXPECT_EQ(after.offsetFromUtc(), c.offsetAfter);
    }
    // The day after the gap the task is back at 02:30 on the clock.
    const TDateTime gapDay = NextOccurrence(At(2027, 3, 27, 2, 30), RepeatDaily);
    EXPECT_DOUBLE_EQ(NextOccurrence(gapDay, RepeatDaily), At(2027, 3, 29, 2, 30));
    EXPECT_EQ(FromOleDate(gapDay).time(), QTime(3, 30));
}

TEST_F(RepeatScheduleTest, FirstOccurrenceOnOrAfter)
{
    EXPECT_DOUBLE_EQ(FirstOccurrenceOnOrAfter(At(2026, 12, 26, 8, 0), RepeatMondayToFriday), At(2026, 12, 28, 8, 0));
    EXPECT_DOUBLE_EQ(FirstOccurrenceOnOrAfter(At(2026, 12, 22, 8, 0), RepeatMondayToFriday), At(2026, 12, 22, 8, 0));
    EXPECT_DOUBLE_EQ(FirstOccurrenceOnOrAfter(At(2026, 12, 26, 8, 0), RepeatOnce), At(2026, 12, 26, 8, 0));
}

// When a window closes the task moves on and keeps its length; occurrences
// missed while Velnaro did not run are passed over at once.
TEST_F(RepeatScheduleTest, AdvanceKeepsTheLengthAndSkipsMissedOccurrences)
{
    TTaskRecord task = TestTask("news", At(2026, 12, 21, 23, 30), At(2026, 12, 22, 0, 45));
    SetRepeatMask(task, RepeatDaily);
    // The window just closed (00:45 on the 22nd): the next one is the 22nd at 23:30.
    EXPECT_TRUE(AdvanceRepeatingTask(task, At(2026, 12, 22, 0, 46)));
    EXPECT_DOUBLE_EQ(task.StartTime, At(2026, 12, 22, 23, 30));
    EXPECT_DOUBLE_EQ(task.EndTime, At(2026, 12, 23, 0, 45));
    // Four days later: past the windows that went by, to the one still to come (or still open).
    EXPECT_TRUE(AdvanceRepeatingTask(task, At(2026, 12, 27, 0, 10)));
    EXPECT_DOUBLE_EQ(task.StartTime, At(2026, 12, 26, 23, 30)); // open until 00:45: a late start
    // End padding keeps an occurrence open longer.
    EndLate = 30 * 60;
    EXPECT_TRUE(AdvanceRepeatingTask(task, At(2026, 12, 28, 1, 0)));
    EXPECT_DOUBLE_EQ(task.StartTime, At(2026, 12, 27, 23, 30)); // its window runs to 01:15
    // A once task stays where it is.
    TTaskRecord once = TestTask("once", At(2026, 12, 21, 20, 0), At(2026, 12, 21, 21, 0));
    EXPECT_FALSE(AdvanceRepeatingTask(once, At(2026, 12, 25, 0, 0)));
    EXPECT_DOUBLE_EQ(once.StartTime, At(2026, 12, 21, 20, 0));
}

// A list not used for a long time: the task lands on its next occurrence at once, on its weekday and
// time; a damaged date stays as it is.
TEST_F(RepeatScheduleTest, AdvanceFromFarBehindAndFromDamagedDates)
{
    TTaskRecord task = TestTask("news", At(1990, 1, 1, 20, 0), At(1990, 1, 1, 21, 0)); // a Monday
    SetRepeatMask(task, Mon);
    const TDateTime now = At(2026, 12, 22, 12, 0); // a Tuesday
    EXPECT_TRUE(AdvanceRepeatingTask(task, now));
    EXPECT_DOUBLE_EQ(task.StartTime, At(2026, 12, 28, 20, 0));
    EXPECT_DOUBLE_EQ(task.EndTime, At(2026, 12, 28, 21, 0));
    for (double damaged : { std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300 }) {
        TTaskRecord broken = TestTask("broken", damaged, damaged);
        SetRepeatMask(broken, RepeatDaily);
        EXPECT_FALSE(AdvanceRepeatingTask(broken, now));
        EXPECT_EQ(WeekdayBit(damaged), 0);
        EXPECT_EQ(std::isnan(NextOccurrence(damaged, RepeatDaily)), std::isnan(damaged));
    }
}

// Regression test: saving the task file zeroed every reserved byte, the repeat mask with them.
TEST_F(RepeatScheduleTest, TheRepeatMaskSurvivesTheTaskFile)
{
    TTaskRecord task = TestTask("news", At(2026, 12, 21, 20, 0), At(2026, 12, 21, 21, 0));
    SetRepeatMask(task, RepeatMondayToFriday);
    task.Reserved[1] = 7; // carries nothing: written as zero
    TTaskRecord once = TestTask("once", At(2026, 12, 21, 22, 0), At(2026, 12, 21, 23, 0));
    SaveTasksToFile({ task, once });
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 2);
    EXPECT_EQ(RepeatMask(TaskTable[1]), RepeatMondayToFriday);
    EXPECT_EQ(TaskTable[1].Reserved[1], 0);
    EXPECT_EQ(RepeatMask(TaskTable[2]), RepeatOnce);
}

} // namespace
