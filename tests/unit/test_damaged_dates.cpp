// Damaged date fields in a task (NaN, infinities, values past the year 9999
// or before the year 100): no undefined conversion (build with
// -DVELNARO_SANITIZE_UNDEFINED=ON to prove it), shown blank, never armed.
#include "MockClock.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

#include <QLocale>
#include <limits>

namespace {

const double damaged[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    3.0e6, // the year 10113
    2958466.0, // 1 January 10000
    -700000.0, // before the year 100
    1.0e300,
    -1.0e300,
    std::numeric_limits<double>::max(),
    -1.0e19,
};

} // namespace

// Regression test: such values reached integer conversions (undefined for
// NaN and out-of-range values) and a date past 9999 was shown as "1/1/10113".
TEST(DamagedDates, AreInvalidAndShownBlank)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (double value : damaged) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(IsUsableOleDate(value));
        EXPECT_FALSE(FromOleDate(value).isValid());
        EXPECT_EQ(FormatShortDate(value), QString());
        EXPECT_EQ(FormatLongTime(value), QString());
    }
    // The edges of what a date can be.
    EXPECT_TRUE(IsUsableOleDate(MaxOleDate));
    EXPECT_EQ(FromOleDate(MaxOleDate).date(), QDate(9999, 12, 31));
    EXPECT_TRUE(IsUsableOleDate(MinOleDate));
    EXPECT_EQ(FromOleDate(MinOleDate).date(), QDate(100, 1, 1));
    EXPECT_EQ(FormatShortDate(46000.5), QStringLiteral("09/12/2025"));
    QLocale::setDefault(QLocale::c());
}

TEST(DamagedDates, AreNeverArmed)
{
    ResetProgramState();
    MockClock clock(QDateTime(QDate(2031, 5, 20), QTime(12, 0)));
    const TDateTime now = OleNow();
    TaskCount = 0;
    for (double value : damaged)
        TaskTable[++TaskCount] = TestTask("/video/bad.ts", value, value);
    // A start that is fine with a damaged end is no recording either.
    TaskTable[++TaskCount] = TestTask("/video/bad-end.ts", now + 0.5, std::numeric_limits<double>::quiet_NaN());
    TaskTable[++TaskCount] = TestTask("/video/good.ts", now + 1.0, now + 1.1);
    ScheduleNextTask();
    EXPECT_EQ(NextTask, TaskCount);
    EXPECT_EQ(NextStart, now + 1.0);
    CancelWake();
}
