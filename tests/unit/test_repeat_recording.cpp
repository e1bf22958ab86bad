// Padding and repeating tasks end to end: the scheduler starting the fake
// player through the real runner, armed by the real wake timer. The player's
// log gives the moments it was started and asked to stop.
#include "LiveSchedulerTest.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/OleDate.h"
#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/TaskWindow.h"
#include "platform/WakeTimer.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace {

class RepeatRecordingTest : public LiveSchedulerTest<> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        SuspendMode = 0;
    }
};

int64_t MsOfEpoch(TDateTime when)
{
    return FromOleDate(when).toMSecsSinceEpoch();
}

// The player starts StartEarly before the start and is asked to stop EndLate
// after the end.
TEST_F(RepeatRecordingTest, PaddingIsMeasuredAtThePlayer)
{
    StartEarly = 2;
    EndLate = 2;
    const QDateTime now = QDateTime::currentDateTime();
    TaskTable[1] = TestTaskLasting("padded.ts", now.addMSecs(2500), 1, 2);
    TaskCount = 1;
    const int64_t start = MsOfEpoch(TaskTable[1].StartTime);
    const int64_t end = MsOfEpoch(TaskTable[1].EndTime);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto all = ReadFakePlayerLog(logPath);
            return !all.empty() && all[0].exitNs != 0 && !Recording;
        },
        15000));
    const auto all = ReadFakePlayerLog(logPath);
    ASSERT_EQ(all.size(), 1u);
    const int64_t started = all[0].startNs / 1000000;
    const int64_t asked = all[0].termNs / 1000000;
    // At the padded moments, within the player's own start-up (room for a loaded machine), and clearly
    // before the start and after the end.
    EXPECT_GE(started, start - 2000 - 50);
    EXPECT_LE(started, start - 500) << "started " << start - started << " ms before the start";
    EXPECT_GE(asked, end + 2000 - 50);
    EXPECT_LE(asked, end + 2000 + 1500) << "asked to stop " << asked - end << " ms after the end";
}

// A daily task whose window passed while Velnaro did not run: one missed
// line at start-up, the task moved on to its next day (still ahead), and that
// occurrence recorded into the file with its date; after it, the day after.
TEST_F(RepeatRecordingTest, AMissedDailyTaskMovesOnAndRecordsIntoTheDatedFile)
{
    const QDateTime now = QDateTime::currentDateTime();
    TTaskRecord daily = TestTaskLasting("news.ts", now.addMSecs(2000).addDays(-1), 1, 2);
    SetRepeatMask(daily, RepeatDaily);
    TaskTable[1] = daily;
    TaskCount = 1;

    ReportWindowsAtStart();
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].outcome, "missed");
    // Moved on by one day, same time on the clock, same length.
    EXPECT_DOUBLE_EQ(TaskTable[1].StartTime, daily.StartTime + 1);
    EXPECT_DOUBLE_EQ(TaskTable[1].EndTime - TaskTable[1].StartTime, daily.EndTime - daily.StartTime);
    // Saved at once.
    const TTaskRecord moved = TaskTable[1];
    TaskCount = 0;
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 1);
    EXPECT_DOUBLE_EQ(TaskTable[1].StartTime, moved.StartTime);

    const std::string dated
        = videos + "/news " + FromOleDate(moved.StartTime).date().toString(Qt::ISODate).toStdString() + ".ts";
    ScheduleNextTask();
    ASSERT_EQ(NextTask, 1);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto all = ReadFakePlayerLog(logPath);
            return !all.empty() && all[0].exitNs != 0 && !Recording;
        },
        15000));
    const auto all = ReadFakePlayerLog(logPath);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].argContains(dated)) << dated;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dated))) << dated;
    // The occurrence's window closed: on to the next day, and nothing else is missed.
    ASSERT_TRUE(WaitUntil([&] { return TaskTable[1].StartTime == moved.StartTime + 1; }, 5000));
    const auto after = ReadJournal();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].file, dated);
    EXPECT_NE(after[1].outcome, "missed");
}

} // namespace
