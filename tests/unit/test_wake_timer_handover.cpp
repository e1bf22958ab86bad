// The window's start-up holds the next wake on a plain timer until its first
// frame is drawn, and then puts the full wake timer (alarm timer or wake
// helper) in its place: the wake armed meanwhile must go over to it and fire.
#include "LiveSchedulerTest.h"
#include "TestTasks.h"

#include "core/TaskFile.h"
#include "platform/WakeTimer.h"
#include "sched/SchedulerState.h"

#include <QDateTime>

namespace {

class WakeTimerHandoverTest : public LiveSchedulerTest<> { };

} // namespace

TEST_F(WakeTimerHandoverTest, AReplacedTimerTakesTheArmedWakeOver)
{
    CreateSchedulerWakeTimer(CreatePlainWakeTimer());
    TaskCount = 1;
    TaskTable[1] = TestTaskLasting(videos + "/news", QDateTime::currentDateTime().addMSecs(1500), 2);
    ScheduleNextTask();
    ASSERT_TRUE(WakePending());
    ASSERT_EQ(NextTask, 1);

    CreateSchedulerWakeTimer(CreateWakeTimer());
    EXPECT_TRUE(WakePending()) << "the armed wake was lost with the timer it was armed on";
    EXPECT_TRUE(WaitUntil([] { return Recording; }, 5000)) << "the wake did not fire on the new timer";
    EXPECT_TRUE(WaitUntil([] { return !Recording; }, 8000));
}
