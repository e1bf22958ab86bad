// The scheduler against players that misbehave and a disk that refuses the
// save: the real runner, the fake player, the real wake timer.
#include "LiveSchedulerTest.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "platform/WakeTimer.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"
#include "sched/RecorderHang.h"

#include <QDir>
#include <csignal>
#include <cstdlib>

namespace {

// The view of the tests, which also tells error boxes from warnings.
class FaultView : public RecordingView {
public:
    std::vector<std::string> errors;
    void ShowError(const std::string& message) override { errors.push_back(message); }
};

class SchedulerFaultTest : public LiveSchedulerTest<FaultView> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 1;
    }
    void TearDown() override
    {
        LiveSchedulerTest::TearDown();
        SetRecorderFinishBoundForTests(0);
        SetHungRecorderKillForTests(0);
        for (const char* name : { "VELNARO_FAKE_PLAYER_IGNORE_TERM", "VELNARO_FAKE_PLAYER_WRITE_FOR_MS" })
            ::unsetenv(name);
        QDir(QString::fromStdString(env.dataFolder())).removeRecursively();
    }

    bool told(const std::string& part) const
    {
        for (const auto& m : view.messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

// Regression test: Stop did nothing after the recorded row was deleted (the
// list empty, or the current row another task's): the recorder ran on.
TEST_F(SchedulerFaultTest, StopStopsTheRecordingAfterItsRowWasDeleted)
{
    for (bool otherRowLeft : { false, true }) {
        SCOPED_TRACE(otherRowLeft ? "another row left" : "list empty");
        TaskCount = 0;
        if (otherRowLeft)
            addTask(3600000, 1000, "other");
        const int task = addTask(3600000, 1000, "recorded");
        const size_t before = runs().size();
        RecordButtonPressed(task);
        ASSERT_TRUE(WaitUntil([&] { return runs().size() == before + 1; }, 3000));
        // The recorded row is deleted.
        TaskCount = task - 1;
        TaskRowsMoved({ 0, 1, 0 });
        ScheduleNextTask();
        RecordButtonPressed(otherRowLeft ? 1 : -1);
        ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 3000)) << "the recorder was not stopped";
        EXPECT_EQ(view.captions.back(), "Record");
        EXPECT_NE(runs().back().termNs, 0);
        EXPECT_EQ(runs().size(), before + 1) << "a second recording started";
    }
}

// Regression test: a recorder that ignores SIGTERM kept "Rec" for minutes,
// held off the power action and every later recording (the next task was
// never started, never reported missed). One that has written nothing since
// the request is killed after the hang bound, one that still writes at the
// finish bound; the outcome says so, and the next task starts, late.
TEST_F(SchedulerFaultTest, ARecorderThatIgnoresTheStopRequestIsKilledAndTheNextTaskStarts)
{
    struct Case {
        const char* name;
        bool writing;
        const char* reason;
    };
    const Case cases[] = {
        { "hung", false, "the player did not end when asked and was killed after 1 s" },
        { "still writing", true, "the player did not end when asked and was killed after 3 s" },
    };
    ::setenv("VELNARO_FAKE_PLAYER_IGNORE_TERM", "1", 1);
    SetRecorderFinishBoundForTests(3000);
    SetHungRecorderKillForTests(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hung recorder wrote its file until shortly before the stop request.
        if (c.writing)
            ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");
        else
            ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "2000", 1);
        TaskCount = 0;
        const size_t linesBefore = ReadJournal().size();
        const size_t runsBefore = runs().size();
        const int first = addTask(500, 2500, "stubborn");
        addTask(3500, 6000, "next");
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return ReadJournal().size() > linesBefore; }, 15000)) << "no outcome";
        const JournalEntry e = ReadJournal().back();
        EXPECT_EQ(e.task, "stubborn");
        EXPECT_EQ(e.outcome, "short");
        EXPECT_EQ(e.reason, c.reason);
        EXPECT_EQ(view.rowTexts(first).back(), "Short");
        ASSERT_TRUE(WaitUntil([&] { return runs().size() == runsBefore + 2 && Recording; }, 5000))
            << "the next task did not start";
        EXPECT_TRUE(runs().back().argContains("next"));
        EXPECT_NE(::kill(static_cast<pid_t>(runs()[runsBefore].pid), 0), 0) << "the hung recorder still runs";
        // Stop by hand: it ignores that too, and is killed alike.
        StopRecordingByHand();
        ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 8000));
    }
    SetHungRecorderKillForTests(0);
}

// A recorder that ignores the close request of Velnaro's own close does not
// outlive it: one that writes nothing meanwhile is killed.
TEST_F(SchedulerFaultTest, AHungRecorderDoesNotOutliveTheClose)
{
    ::setenv("VELNARO_FAKE_PLAYER_IGNORE_TERM", "1", 1);
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "300", 1);
    addTask(200, 60000, "stubborn");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    RunEventsFor(800);
    Closing = true;
    StopPlayersForClose();
    // Killed within the close itself: nothing is left to wait for.
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Running(); }, 1000));
    EXPECT_NE(runs()[0].termNs, 0) << "it was asked first";
    EXPECT_FALSE(recorder.Running());
}

// Regression test: a save that failed before a timed power action was shown
// as a warning. It is shown in the error box, and no power action follows.
TEST_F(SchedulerFaultTest, AFailedSaveBeforeATimedPowerActionIsAnError)
{
    // A folder in the task file's place: the save fails even for root.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(TaskFilePath())));
    addTask(800, 300, "timed");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !view.errors.empty(); }, 15000)) << "no error box";
    EXPECT_NE(view.errors.front().find("velnaro.dat"), std::string::npos) << view.errors.front();
    EXPECT_TRUE(view.messages.empty()) << view.messages.front();
    EXPECT_TRUE(power->calls.empty());
}
