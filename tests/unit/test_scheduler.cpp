// The scheduler against a real process: the fake player, started through the
// real runner, armed by the real wake timer.
#include "LiveSchedulerTest.h"
#include "MockClock.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "platform/WakeTimer.h"
#include "platform/WakeTimerHelper.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"
#include "sched/RecordingWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <csignal>
#include <cstdlib>
#include <sys/timerfd.h>
#include <thread>

namespace {

const std::string fakePlayer = std::string(VELNARO_BINARY_DIR) + "/fake-player";

class SchedulerTest : public LiveSchedulerTest<> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
        ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 1;
    }

    void TearDown() override
    {
        LiveSchedulerTest::TearDown();
        ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
        ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    }

    // Waits until n players have started and ended.
    bool waitForEndedRuns(size_t n, int timeoutMs)
    {
        return WaitUntil(
            [&] {
                const auto all = runs();
                size_t ended = 0;
                for (const auto& r : all)
                    ended += r.exitNs != 0;
                return ended >= n && !Recording;
            },
            timeoutMs);
    }

    static const FakePlayerRun* runFor(const std::vector<FakePlayerRun>& all, const std::string& name)
    {
        for (const auto& r : all)
            if (r.argContains(name))
                return &r;
        return nullptr;
    }
};

int64_t nsToMs(int64_t ns)
{
    return ns / 1000000;
}

} // namespace

// Which task is armed: a table of task sets, with the clock standing still.
TEST_F(SchedulerTest, SelectsTheEarliestStartStrictlyAfterNow)
{
    const QDateTime now(QDate(2030, 6, 1), QTime(20, 0));
    MockClock clock(now);
    const TDateTime t = ToOleDate(now);
    const double minute = 1.0 / 1440;
    struct Case {
        const char* name;
        std::vector<std::pair<TDateTime, TDateTime>> tasks;
        int expected;
    };
    const Case cases[] = {
        { "same start: the lower index", { { t + 10 * minute, t + 20 * minute }, { t + 10 * minute, t + 30 * minute } },
            1 },
        { "earlier start wins over order",
            { { t + 20 * minute, t + 30 * minute }, { t + 10 * minute, t + 11 * minute } }, 2 },
        // A window that is open starts at once (late), before any future one.
        { "start now: its window is open", { { t, t + 30 * minute } }, 1 },
        { "start in the past, end ahead: a late start", { { t - minute, t + 30 * minute } }, 1 },
        { "an open window comes before a future one", { { t + minute, t + 2 * minute }, { t - minute, t + minute } },
            2 },
        { "the earliest begun of two open windows", { { t - minute, t + minute }, { t - 2 * minute, t + minute } }, 2 },
        { "a window that has ended is not started", { { t - 2 * minute, t - minute } }, 0 },
        { "on 11 November 2099 never", { { FarFuture, FarFuture + 1 } }, 0 },
        { "after 11 November 2099 never", { { FarFuture + 100, FarFuture + 101 } }, 0 },
        { "just before 11 November 2099", { { FarFuture - minute, FarFuture } }, 1 },
        { "zero length is armed", { { t + minute, t + minute } }, 1 },
        { "end plays no part", { { t + 2 * minute, t + 1 * minute }, { t + 3 * minute, t + 4 * minute } }, 1 },
        { "no tasks", {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CancelWake();
        TaskCount = 0;
        for (const auto& [start, end] : c.tasks) {
            TaskTable[++TaskCount] = EmptyTaskRecord();
            TaskTable[TaskCount].StartTime = start;
            TaskTable[TaskCount].EndTime = end;
        }
        ScheduleNextTask();
        EXPECT_EQ(NextTask, c.expected);
        EXPECT_EQ(WakePending(), c.expected != 0);
        if (c.expected != 0) {
            EXPECT_EQ(NextStart, +TaskTable[c.expected].StartTime);
            EXPECT_EQ(NextEnd, +TaskTable[c.expected].EndTime);
        } else {
            EXPECT_EQ(NextStart, 0);
            EXPECT_EQ(NextEnd, 0);
        }
    }
}

TEST_F(SchedulerTest, NothingIsArmedWhileRecording)
{
    addTask(60000, 1000, "later");
    Recording = true;
    NextTask = 7;
    ScheduleNextTask();
    EXPECT_EQ(NextTask, 7);
    EXPECT_FALSE(WakePending());
}

// Two tasks with the same start: the lower row records first, the other
// starts late, as the first ends, for the rest of its window.
TEST_F(SchedulerTest, TwoTasksWithTheSameStartRecordBothTheSecondFromTheFirstsEnd)
{
    const int first = addTask(400, 400, "first");
    const int second = addTask(400, 1200, "second");
    ScheduleNextTask();
    ASSERT_EQ(NextTask, first);
    ASSERT_TRUE(waitForEndedRuns(2, 6000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].argContains("first.ts"));
    EXPECT_TRUE(all[1].argContains("second.ts"));
    EXPECT_GE(all[1].startNs, all[0].exitNs);
    EXPECT_EQ(view.rowTexts(first), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_EQ(view.rowTexts(second), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_EQ(NextTask, 0);
}

// Overlapping and back-to-back tasks: each starts as the one before ends (the
// earliest begun window first), for the rest of its window.
TEST_F(SchedulerTest, BackToBackAndOverlappingTasksStartAsTheOneBeforeEnds)
{
    const int a = addTask(400, 1000, "a"); // 400..1400
    const int b = addTask(1400, 1200, "b"); // starts as a ends
    const int c = addTask(800, 1200, "c"); // starts during a, begun before b
    const int d = addTask(3600, 300, "d"); // well after the others
    ScheduleNextTask();
    ASSERT_TRUE(waitForEndedRuns(4, 10000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[0].argContains("a.ts"));
    EXPECT_TRUE(all[1].argContains("c.ts"));
    EXPECT_TRUE(all[2].argContains("b.ts"));
    EXPECT_TRUE(all[3].argContains("d.ts"));
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i].startNs, all[i - 1].exitNs);
    for (int row : { a, b, c, d })
        EXPECT_EQ(view.rowTexts(row).front(), "Rec");
    EXPECT_EQ(view.rowTexts(d), (std::vector<std::string> { "Rec", "Done" }));
    // Every window had its recording: one journal line each, none missed.
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 4u);
    for (const auto& entry : journal)
        EXPECT_NE(entry.outcome, "missed") << entry.task;
}

// A timed end: the close request at the end time, then at least 3000 ms and
// the recorder's end, the task file written, and only then the power action,
// with the next task already armed.
TEST_F(SchedulerTest, TimedEndWaitsAndArmsTheNextTaskBeforeThePowerAction)
{
    struct Case {
        const char* name;
        int termDelayMs; // how long the recorder takes to finish its file
    };
    for (const Case c : { Case { "quick recorder", 0 }, Case { "recorder slower than the pause", 4500 } }) {
        SCOPED_TRACE(c.name);
        ::setenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", std::to_string(c.termDelayMs).c_str(), 1);
        QFile::remove(QString::fromStdString(logPath));
        QFile::remove(QString::fromStdString(TaskFilePath()));
        power->calls.clear();
        TaskCount = 0;
        const int task = addTask(300, 500, "timed");
        const int next = addTask(60000, 1000, "next");
        const TDateTime end = TaskTable[task].EndTime;
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return !power->calls.empty(); }, 15000));
        const auto all = runs();
        ASSERT_EQ(all.size(), 1u);
        const FakePlayerRun& run = all[0];
        ASSERT_NE(run.termNs, 0);
        ASSERT_NE(run.exitNs, 0);
        const auto& call = power->calls[0];
        EXPECT_EQ(call.method, "Suspend");
        EXPECT_TRUE(call.taskFileExists);
        EXPECT_FALSE(call.recording);
        EXPECT_EQ(call.nextTask, next);
        EXPECT_TRUE(call.wakePending);
        // The close request came at the end time, not before.
        EXPECT_GE(nsToMs(run.termNs), WakeInstantNs(end) / 1000000 - 1);
        EXPECT_LT(nsToMs(run.termNs), WakeInstantNs(end) / 1000000 + 1000);
        EXPECT_GE(nsToMs(call.realtimeNs - run.termNs), 3000);
        EXPECT_GE(call.realtimeNs, run.exitNs);
        EXPECT_EQ(view.rowTexts(task).back(), "Done");
        view.statuses.clear();
    }
}

// The end wake fires right after the start: the recorder is asked to stop at
// once (a player killed by it before it wrote anything leaves no log), and the
// power action still waits its pause after that request.
TEST_F(SchedulerTest, ZeroLengthTaskStopsRightAfterItsStart)
{
    const int task = addTask(300, 0, "zero");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !power->calls.empty(); }, 8000));
    ASSERT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_GE(nsToMs(power->calls[0].realtimeNs - view.statuses[0].realtimeNs), 3000);
    EXPECT_FALSE(recorder.Running());
    for (const auto& run : runs())
        EXPECT_NE(run.exitNs, 0);
}

// Record by hand the armed task, Stop by hand: no power action; the task is
// armed again and recorded a second time at its start.
TEST_F(SchedulerTest, RecordByHandTheArmedTaskThenStop)
{
    const int task = addTask(1500, 300, "armed");
    ScheduleNextTask();
    ASSERT_TRUE(WakePending());
    RecordButtonPressed(task);
    EXPECT_TRUE(Recording);
    EXPECT_FALSE(WakePending());
    EXPECT_EQ(NextEnd, FarFuture);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1; }, 3000));
    EXPECT_EQ(view.captions.back(), "Stop");
    RecordButtonPressed(task); // Stop
    ASSERT_TRUE(waitForEndedRuns(1, 3000));
    EXPECT_EQ(view.captions.back(), "Record");
    EXPECT_EQ(NextTask, task);
    EXPECT_TRUE(WakePending());
    ASSERT_TRUE(waitForEndedRuns(2, 6000));
    RunEventsFor(3500);
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].termNs, 0);
    EXPECT_GE(all[1].startNs, WakeInstantNs(TaskTable[task].StartTime));
    // Only the timed end of the second recording performs the power action.
    EXPECT_EQ(power->calls.size(), 1u);
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Done", "Rec", "Done" }));
}

TEST_F(SchedulerTest, SuspendAsksTheRecorderToCloseAndActsAtOnce)
{
    ::setenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", "800", 1);
    const int task = addTask(60000, 1000, "suspend");
    RecordButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1; }, 3000));
    SuspendButtonPressed();
    ASSERT_EQ(power->calls.size(), 1u);
    EXPECT_EQ(power->calls[0].method, "Suspend");
    EXPECT_TRUE(power->calls[0].taskFileExists);
    EXPECT_TRUE(power->calls[0].recording); // the recorder is still finishing
    ASSERT_TRUE(waitForEndedRuns(1, 3000));
    EXPECT_NE(runs()[0].termNs, 0);
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Done" }));
}

TEST_F(SchedulerTest, PowerActionByMode)
{
    struct Case {
        int mode;
        std::vector<std::string> methods;
    };
    for (const Case& c : { Case { 0, {} }, Case { 1, { "Suspend" } }, Case { 2, { "Hibernate" } },
             Case { 3, { "PowerOff" } }, Case { 4, {} } }) {
        SCOPED_TRACE(c.mode);
        power->calls.clear();
        QFile::remove(QString::fromStdString(TaskFilePath()));
        SuspendMode = c.mode;
        PerformPowerAction();
        std::vector<std::string> methods;
        for (const auto& call : power->calls) {
            methods.push_back(call.method);
            EXPECT_TRUE(call.taskFileExists);
        }
        EXPECT_EQ(methods, c.methods);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(TaskFilePath())));
        if (!WakeTimerExists())
            CreateSchedulerWakeTimer(CreateWakeTimer());
    }
}

TEST_F(SchedulerTest, RefusedPowerOffGetsAFreshTimerArmedAgain)
{
    const int task = addTask(60000, 1000, "after");
    ScheduleNextTask();
    power->refuse = true;
    SuspendMode = 3;
    PerformPowerAction();
    ASSERT_EQ(power->calls.size(), 1u);
    EXPECT_FALSE(power->calls[0].wakePending); // the timer was released first
    EXPECT_TRUE(WakeTimerExists());
    EXPECT_TRUE(WakePending());
    EXPECT_EQ(NextTask, task);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("Access denied"), std::string::npos);
}

// A live view of the recorded task while it records hidden: the close request
// goes to the recorder only, and the view goes on.
TEST_F(SchedulerTest, LiveViewDuringHiddenRecordingIsNotClosed)
{
    const int other = addTask(60000, 1000, "other");
    const int task = addTask(300, 1200, "hidden");
    ScheduleNextTask();
    ASSERT_EQ(NextTask, task);
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    ViewButtonPressed(other); // another row: nothing during a recording
    EXPECT_FALSE(Viewing);
    ViewButtonPressed(task);
    EXPECT_TRUE(Viewing);
    ASSERT_TRUE(waitForEndedRuns(1, 5000));
    RunEventsFor(200);
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    const FakePlayerRun& recording = all[0];
    const FakePlayerRun& live = all[1];
    EXPECT_EQ(recording.args.at(1), "--intf=dummy");
    EXPECT_FALSE(recording.hasEnvName("DISPLAY"));
    EXPECT_FALSE(live.hasArg("--intf=dummy"));
    EXPECT_TRUE(live.hasEnvName("DISPLAY"));
    EXPECT_NE(recording.termNs, 0);
    EXPECT_EQ(live.termNs, 0);
    EXPECT_EQ(live.exitNs, 0);
    EXPECT_TRUE(Viewing);
    EXPECT_TRUE(viewer.Running());
    ViewButtonPressed(task); // a second press restarts the view (the old one is killed)
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 3; }, 3000));
    viewer.TerminateProcess(0);
    ASSERT_TRUE(WaitUntil([&] { return !Viewing; }, 3000));
}

TEST_F(SchedulerTest, RecordWhileRecordingAndViewingStopsTheRecorderOnly)
{
    const int task = addTask(60000, 1000, "both");
    RecordButtonPressed(task);
    ViewButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    RecordButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 3000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u); // no second recording was started
    // The two players start at once and may log in either order: the hidden recorder has the dummy interface.
    const bool recorderFirst = all[0].hasArg("--intf=dummy");
    const FakePlayerRun& recording = all[recorderFirst ? 0 : 1];
    const FakePlayerRun& live = all[recorderFirst ? 1 : 0];
    EXPECT_TRUE(recording.hasArg("--intf=dummy"));
    EXPECT_FALSE(live.hasArg("--intf=dummy"));
    EXPECT_NE(recording.termNs, 0);
    EXPECT_EQ(live.termNs, 0);
    EXPECT_TRUE(Viewing);
}

// Regression test: a view outside a recording cancelled the wake, and a task
// that came due meanwhile was skipped. The wake stays armed while it runs.
TEST_F(SchedulerTest, ViewOutsideARecordingKeepsTheWake)
{
    const int task = addTask(60000, 1000, "view");
    ScheduleNextTask();
    ASSERT_TRUE(WakePending());
    ViewButtonPressed(task);
    EXPECT_TRUE(WakePending());
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1; }, 3000));
    viewer.TerminateProcess(0);
    ASSERT_TRUE(WaitUntil([&] { return !Viewing; }, 3000));
    EXPECT_TRUE(WakePending());
    EXPECT_EQ(NextTask, task);
}

TEST_F(SchedulerTest, ClosingDuringARecordingAsksTheRecorderToFinishAndArmsNothing)
{
    addTask(60000, 1000, "next");
    const int task = addTask(200, 60000, "long");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    Closing = true;
    StopPlayersForClose();
    ASSERT_TRUE(WaitUntil([&] { return runs()[0].exitNs != 0; }, 3000));
    RunEventsFor(100);
    ReleaseScheduler();
    EXPECT_NE(runs()[0].termNs, 0);
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec" })); // "Done" is never written
    EXPECT_FALSE(WakePending());
    EXPECT_TRUE(power->calls.empty());
}

// A player that ends by itself inside the window is started again, after a
// back-off, into the next part; the recording ends short and says why, and
// the next task records as planned.
TEST_F(SchedulerTest, PlayerThatEndsByItselfIsRestartedIntoPartsAndEndsShort)
{
    ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "1000", 1);
    const int first = addTask(300, 8000, "short-lived");
    const int second = addTask(9500, 300, "second");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(first).size() == 2; }, 12000));
    EXPECT_EQ(view.rowTexts(first), (std::vector<std::string> { "Rec", "Short" }));
    EXPECT_EQ(NextTask, second);
    const auto all = runs();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].termNs, 0);
    EXPECT_TRUE(all[1].argContains("short-lived (2).ts"));
    // The first back-off is 2 s.
    EXPECT_GE(nsToMs(all[1].startNs - all[0].exitNs), 1900);
    EXPECT_LT(nsToMs(all[1].startNs - all[0].exitNs), 4000);
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    const JournalEntry& entry = journal[0];
    EXPECT_EQ(entry.outcome, "short");
    EXPECT_EQ(entry.reason, "the player ended by itself (exit status 0)");
    EXPECT_EQ(entry.restarts, static_cast<int>(all.size()) - 1);
    ASSERT_EQ(entry.files.size(), all.size());
    EXPECT_EQ(entry.files[1], env.root().toStdString() + "/videos/short-lived (2).ts");
    EXPECT_GT(entry.bytes, 0);
    EXPECT_GT(entry.coveredSeconds, 1.0);
    EXPECT_LT(entry.coveredSeconds, 5.0);
    ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(second).size() == 2; }, 4000));
    EXPECT_EQ(view.rowTexts(second), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_FALSE(view.notices.empty());
}

// A recording into a folder no player can write to fails at once and says
// why, as if no player had started: the folder is probed right after the
// player's start (so as not to delay it), and the player started there is
// withdrawn unheard (no end report, no second "Record", no message). A player
// that cannot start either still gets the folder's cause.
TEST_F(SchedulerTest, RecordingIntoAFolderNoPlayerCanWriteFailsAtOnceWithWhy)
{
    const std::string aFile = videos + "/a-file";
    ASSERT_TRUE(QFile(QString::fromStdString(aFile)).open(QIODevice::WriteOnly));
    const struct {
        const char* name;
        std::string folder;
        bool playerMissing;
        std::string reason;
    } cases[] = {
        { "missing", videos + "/missing", false, "the folder " + videos + "/missing does not exist" },
        { "a file in its place", aFile, false, "the folder " + aFile + " does not exist" },
        { "not writable", "/proc", false, "the folder /proc cannot be written to" },
        { "and no player either", videos + "/missing", true, "the folder " + videos + "/missing does not exist" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskCount = 0;
        view = RecordingView();
        VLCLocation = c.playerMissing ? env.root().toStdString() + "/no-such-player" : fakePlayer;
        const int task = addTask(200, 2000, c.name);
        TaskTable[task].FileName.assign(c.folder + "/" + c.name + ".ts");
        const int next = addTask(60000, 1000, "next");
        const size_t runsBefore = runs().size();
        const size_t linesBefore = ReadJournal().size();
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(task).size() == 2; }, 3000));
        RunEventsFor(300); // an end report would come meanwhile
        EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Failed" }));
        EXPECT_EQ(view.captions, (std::vector<std::string> { "Stop", "Record" }));
        EXPECT_TRUE(view.messages.empty());
        EXPECT_FALSE(Recording);
        EXPECT_FALSE(recorder.Running());
        EXPECT_EQ(NextTask, next);
        EXPECT_TRUE(WakePending());
        const auto journal = ReadJournal();
        ASSERT_EQ(journal.size(), linesBefore + 1);
        EXPECT_EQ(journal.back().outcome, "failed");
        EXPECT_EQ(journal.back().reason, c.reason);
        EXPECT_FALSE(journal.back().started.has_value());
        // Any player that started there is gone.
        const auto all = runs();
        for (size_t i = runsBefore; i < all.size(); ++i)
            EXPECT_TRUE(WaitUntil([&] { return ::kill(static_cast<pid_t>(all[i].pid), 0) != 0; }, 2000)) << all[i].pid;
    }
    VLCLocation = fakePlayer;
}

TEST_F(SchedulerTest, PlayerThatCannotStartLeavesTheRecordingStateAndArmsTheNext)
{
    VLCLocation = env.root().toStdString() + "/no-such-player";
    const int first = addTask(300, 1000, "first");
    const int second = addTask(60000, 1000, "second");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !view.messages.empty(); }, 3000));
    EXPECT_FALSE(Recording);
    EXPECT_EQ(view.rowTexts(first), (std::vector<std::string> { "Rec", "Failed" }));
    EXPECT_NE(view.messages[0].find("first"), std::string::npos);
    EXPECT_EQ(view.captions.back(), "Record");
    EXPECT_EQ(NextTask, second);
    EXPECT_TRUE(WakePending());
    RunEventsFor(1200); // the end wake of the failed task was cancelled
    EXPECT_TRUE(power->calls.empty());
    // By hand: the same, and the next press can record again.
    RecordButtonPressed(second);
    EXPECT_FALSE(Recording);
    EXPECT_EQ(view.rowTexts(second).back(), "Failed");
    // The message names the system's cause in the user's language.
    GUILng = "SLV";
    ApplyLanguageSetting();
    RecordButtonPressed(second);
    GUILng = "ENU";
    ApplyLanguageSetting();
    const std::string told = view.messages.back();
    EXPECT_EQ(told.rfind("Snemanja \"", 0), 0u) << told;
    EXPECT_NE(told.find("ni bilo mogoče začeti: " + VLCLocation
                  + ": Datoteka ali mapa ne obstaja. Preverite lokacijo VLC v nastavitvah."),
        std::string::npos)
        << told;
    VLCLocation = fakePlayer;
    RecordButtonPressed(second);
    EXPECT_TRUE(Recording);
}

// Rows deleted or sorted during a recording: "Done" lands on the recorded task.
TEST_F(SchedulerTest, DoneFollowsTheRecordedTaskWhenRowsMove)
{
    addTask(60000, 1000, "zero");
    const int task = addTask(60000, 1000, "recorded");
    RecordButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1; }, 3000));
    // Delete row 1: the recorded task moves from row 2 to row 1.
    TaskTable[1] = TaskTable[2];
    TaskCount = 1;
    TaskRowsMoved({ 0, 0, 1 });
    ScheduleNextTask();
    EXPECT_EQ(NextTask, 1);
    RecordButtonPressed(1);
    ASSERT_TRUE(waitForEndedRuns(1, 3000));
    EXPECT_EQ(view.rowTexts(1).back(), "Done");
    EXPECT_EQ(view.rowTexts(2), (std::vector<std::string> { "Rec" }));
}

// With TZ in a zone that changes to summer time, a wake armed in winter for a
// summer moment comes at that moment (the offset in force then, not now).
TEST_F(SchedulerTest, DaylightSavingChangeDoesNotMoveTheWake)
{
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    ::setenv("TZ", "Europe/Ljubljana", 1);
    ::tzset();
    struct Case {
        const char* name;
        QDateTime local;
        QDateTime utc;
    };
    const Case cases[] = {
        { "summer moment armed in winter", QDateTime(QDate(2031, 3, 30), QTime(3, 30)),
            QDateTime(QDate(2031, 3, 30), QTime(1, 30), QTimeZone::utc()) },
        { "just before the spring change", QDateTime(QDate(2031, 3, 30), QTime(1, 59, 59)),
            QDateTime(QDate(2031, 3, 30), QTime(0, 59, 59), QTimeZone::utc()) },
        { "winter moment armed in summer", QDateTime(QDate(2031, 10, 26), QTime(4, 0)),
            QDateTime(QDate(2031, 10, 26), QTime(3, 0), QTimeZone::utc()) },
        { "summer evening", QDateTime(QDate(2031, 7, 1), QTime(21, 0)),
            QDateTime(QDate(2031, 7, 1), QTime(19, 0), QTimeZone::utc()) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WakeInstantNs(ToOleDate(c.local)), c.utc.toMSecsSinceEpoch() * 1000000LL);
    }

    // Armed from a winter day: the timer holds the summer instant.
    MockClock clock(QDateTime(QDate(2031, 1, 10), QTime(12, 0)));
    TaskTable[++TaskCount] = EmptyTaskRecord();
    TaskTable[TaskCount].StartTime = ToOleDate(cases[0].local);
    TaskTable[TaskCount].EndTime = TaskTable[TaskCount].StartTime + 0.01;
    auto plain = CreatePlainWakeTimer();
    const int fd = plain->EventFd();
    CreateSchedulerWakeTimer(std::move(plain));
    ScheduleNextTask();
    ASSERT_EQ(NextTask, 1);
    itimerspec left {};
    ASSERT_EQ(timerfd_gettime(fd, &left), 0);
    const int64_t dueNs = RealtimeNowNs() + left.it_value.tv_sec * 1000000000LL + left.it_value.tv_nsec;
    EXPECT_NEAR(static_cast<double>(dueNs), static_cast<double>(cases[0].utc.toMSecsSinceEpoch() * 1000000LL), 5e7);

    if (oldTz)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A pending wake costs no thread (the event loop watches the timer); a
// cancelled wake never fires.
TEST_F(SchedulerTest, CancelledWakeNeverFiresAndAPendingOneCostsNoThread)
{
    // A stop pause left over from an earlier test ends first.
    ASSERT_TRUE(WaitUntil([] { return WaitThreadsAlive() == 0; }, 5000));
    const auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const auto before = threads();
    const int task = addTask(300, 300, "cancelled");
    ScheduleNextTask();
    ASSERT_TRUE(WakePending());
    EXPECT_EQ(threads(), before);
    CancelWake();
    EXPECT_FALSE(WakePending());
    RunEventsFor(700);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(view.rowTexts(task).empty());
}

// Regression test: a wake that fires while the UI thread is busy is taken
// only once the UI is free. If the task list was re-planned in between (a sort,
// a delete, an editor OK), the stale wake must not start the task that is
// armed now, ten minutes early; nor stop a recording started by hand since.
TEST_F(SchedulerTest, AWakeHandedOverAfterARePlanOrAStartByHandDoesNothing)
{
    const int due = addTask(200, 60000, "due");
    const int later = addTask(600000, 1000, "later");
    ScheduleNextTask();
    ASSERT_EQ(NextTask, due);
    // The UI thread is busy (no events served) while the wake fires...
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // ...and then re-plans before it serves the wake (the editor moved the due
    // task past the later one).
    TaskTable[due].StartTime += 1200.0 / 86400;
    TaskTable[due].EndTime += 1200.0 / 86400;
    ScheduleNextTask();
    EXPECT_EQ(NextTask, later);
    RunEventsFor(500);
    EXPECT_FALSE(Recording);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(view.rowTexts(later).empty());
    EXPECT_TRUE(WakePending());

    // The same for an end wake handed over after a Stop and a new start by hand.
    const int timed = addTask(200, 300, "timed");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    RecordButtonPressed(timed); // Stop
    ASSERT_TRUE(waitForEndedRuns(1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the end wake fires, unserved
    RecordButtonPressed(later); // a new recording by hand, before the wake is served
    ASSERT_TRUE(Recording);
    RunEventsFor(500);
    EXPECT_TRUE(Recording);
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1].termNs, 0) << "the recording started by hand was stopped by a stale wake";
    EXPECT_TRUE(power->calls.empty());
}

// The timed stop's power action is dropped when, during its pause, Suspend
// was pressed (the computer has slept and woken since) or a new recording
// began: sleeping then would cut the recording the computer woke for.
TEST_F(SchedulerTest, TimedPowerActionGivesWayToSuspendAndToANewRecording)
{
    struct Case {
        const char* name;
        bool suspend; // else: a recording by hand
    };
    for (const Case c : { Case { "Suspend during the pause", true }, Case { "recording during the pause", false } }) {
        SCOPED_TRACE(c.name);
        power->calls.clear();
        TaskCount = 0;
        const int task = addTask(300, 300, "timed");
        const int byHand = addTask(60000, 1000, "by-hand");
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(task).size() == 2 && !Recording; }, 3000));
        if (c.suspend)
            SuspendButtonPressed();
        else
            RecordButtonPressed(byHand);
        RunEventsFor(3500);
        ASSERT_EQ(power->calls.size(), c.suspend ? 1u : 0u);
        if (!c.suspend) {
            EXPECT_TRUE(Recording);
            RecordButtonPressed(byHand); // Stop
            ASSERT_TRUE(WaitUntil([] { return !Recording; }, 3000));
        }
        view.statuses.clear();
    }
}

// A clock set while a wake is armed (an NTP step; every resume does the same)
// re-arms the wake: the recording starts at its time, not at the clock change.
TEST_F(SchedulerTest, ClockSetWhileArmedReArmsAndStartsOnTime)
{
    if (!ClockSettingAllowed())
        GTEST_SKIP() << "sets the system clock: only with VELNARO_TEST_SET_CLOCK=1";
    const int task = addTask(800, 300, "clock");
    ScheduleNextTask();
    RunEventsFor(100);
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (clock_settime(CLOCK_REALTIME, &now) != 0)
        GTEST_SKIP() << "cannot set the clock here";
    RunEventsFor(100);
    EXPECT_TRUE(WakePending());
    EXPECT_TRUE(runs().empty()); // not taken as the timer firing
    ASSERT_TRUE(waitForEndedRuns(1, 4000));
    EXPECT_GE(runs()[0].startNs, WakeInstantNs(TaskTable[task].StartTime));
    EXPECT_LT(nsToMs(runs()[0].startNs - WakeInstantNs(TaskTable[task].StartTime)), 1000);
}

// The wake helper going away is a failed wait, not a firing: a fresh timer
// takes over the same instant and the recording starts on time.
TEST_F(SchedulerTest, WakeHelperThatDiesIsReplacedWithoutLosingTheWake)
{
    auto helper = std::make_unique<WakeTimerHelper>(
        std::vector<std::string> { std::string(VELNARO_BINARY_DIR) + "/velnaro-wake-helper" });
    if (!helper->valid())
        GTEST_SKIP() << "no alarm timer for the helper here: " << helper->error();
    const pid_t helperPid = helper->processId();
    CreateSchedulerWakeTimer(std::move(helper));
    const int task = addTask(1000, 300, "helper");
    ScheduleNextTask();
    RunEventsFor(100);
    ::kill(helperPid, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return CurrentWakeTimer() && CurrentWakeTimer()->Kind() != "wake helper"; }, 2000));
    EXPECT_TRUE(WakePending());
    EXPECT_TRUE(runs().empty());
    ASSERT_TRUE(waitForEndedRuns(1, 4000));
    EXPECT_GE(runs()[0].startNs, WakeInstantNs(TaskTable[task].StartTime));
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Done" }));
}

// Velnaro started in the middle of a window: the rest of it is recorded, at
// once, and the outcome says it started late.
TEST_F(SchedulerTest, WindowOpenAtStartIsRecordedLateForItsRest)
{
    const int task = addTask(-8000, 14000, "late"); // began 8 s ago, 6 s to go
    const int64_t planned = MonotonicMs();
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1; }, 3000));
    EXPECT_LT(MonotonicMs() - planned, 1500);
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(task).size() == 2; }, 10000));
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Short" }));
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].outcome, "short");
    EXPECT_EQ(journal[0].reason, "the recording started late");
    EXPECT_NEAR(journal[0].coveredSeconds, 6.0, 1.0);
    // The window had its recording: it is not started again.
    ScheduleNextTask();
    RunEventsFor(300);
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_FALSE(Recording);
}

// A window that passed while Velnaro was not running: exactly one "missed"
// line, however often Velnaro starts; a window that had its recording (here
// stopped by the user) is neither missed nor started again after a restart.
TEST_F(SchedulerTest, PassedWindowIsMissedOnceAndARecordedOneIsNotStartedAgain)
{
    const int missed = addTask(-120000, 60000, "passed");
    const int stopped = addTask(-1000, 60000, "stopped-by-hand");
    ReportWindowsAtStart();
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    // Stopped once it has written a while: a stop at its first bytes would be a recording that got nothing.
    const QString output = QString::fromStdString(ResolveOutputPath(TaskTable[static_cast<size_t>(stopped)]));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(output).size() >= 6144; }, 5000)) << output.toStdString();
    RecordButtonPressed(stopped); // Stop
    ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 3000));
    EXPECT_EQ(view.rowTexts(missed), (std::vector<std::string> { "Missed" }));
    EXPECT_EQ(view.rowTexts(stopped), (std::vector<std::string> { "Rec", "Done" }));
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        // Velnaro starts again: what it knows comes from the journal.
        ReleaseScheduler();
        ResetSchedulerState();
        view.statuses.clear();
        AttachScheduler(&view, &recorder, &viewer);
        CreateSchedulerWakeTimer(CreateWakeTimer());
        ReportWindowsAtStart();
        ScheduleNextTask();
        RunEventsFor(300);
        EXPECT_FALSE(Recording);
        EXPECT_EQ(runs().size(), 1u);
        EXPECT_EQ(view.rowTexts(missed), (std::vector<std::string> { "Missed" }));
        EXPECT_EQ(view.rowTexts(stopped), (std::vector<std::string> { "Done" }));
    }
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].outcome, "missed");
    EXPECT_EQ(journal[0].task, "passed");
    EXPECT_EQ(journal[0].reason, "Velnaro was not running");
    EXPECT_FALSE(journal[0].started);
    EXPECT_TRUE(journal[0].scheduledStart);
    EXPECT_EQ(journal[1].outcome, "stopped");
    EXPECT_EQ(journal[1].reason, "stopped by the user");
}

// A stream that stops while the player runs on: the stall is seen, the player
// is asked to end and started again into the next part, for the rest of the
// window.
TEST_F(SchedulerTest, StalledPlayerIsStoppedAndStartedAgainIntoTheNextPart)
{
    RecordingWatch::SetTimingForTests(200, 1000);
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "500", 1);
    const int task = addTask(300, 6000, "stalls");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(task).size() == 2; }, 12000));
    RecordingWatch::SetTimingForTests(0, 0);
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");
    const auto all = runs();
    ASSERT_GE(all.size(), 2u);
    EXPECT_NE(all[0].termNs, 0); // asked to end: it never ended by itself
    EXPECT_TRUE(all[1].argContains("stalls (2).ts"));
    const int64_t stallToStartMs = nsToMs(all[1].startNs - all[0].exitNs);
    EXPECT_GE(stallToStartMs, 1900);
    EXPECT_LT(stallToStartMs, 4000);
    EXPECT_EQ(view.rowTexts(task).back(), "Short");
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].reason, "the stream stopped before the end");
    EXPECT_EQ(journal[0].restarts, static_cast<int>(all.size()) - 1);
    ASSERT_FALSE(view.notices.empty());
    EXPECT_NE(view.notices[0].find("Trying again"), std::string::npos);
}

// The padding at run time: the player starts StartEarly before the task's
// start and is asked to stop EndLate after its end.
TEST_F(SchedulerTest, PaddingMovesThePlayersStartAndStop)
{
    StartEarly = 1;
    EndLate = 1;
    const int task = addTask(1500, 500, "padded");
    const int64_t startMs = WakeInstantNs(TaskTable[task].StartTime) / 1000000;
    const int64_t endMs = WakeInstantNs(TaskTable[task].EndTime) / 1000000;
    ScheduleNextTask();
    ASSERT_TRUE(waitForEndedRuns(1, 6000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NEAR(static_cast<double>(nsToMs(all[0].startNs)), static_cast<double>(startMs - 1000), 300);
    EXPECT_NEAR(static_cast<double>(nsToMs(all[0].termNs)), static_cast<double>(endMs + 1000), 300);
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec", "Done" }));
}

// The recorded row deleted while its player is between two parts: no player
// starts for a task that is gone, and the recording ends with its journal line.
TEST_F(SchedulerTest, RecordedRowDeletedBetweenPartsStartsNoPlayer)
{
    ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "500", 1);
    addTask(300, 8000, "deleted");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1 && runs()[0].exitNs != 0; }, 3000));
    RunEventsFor(100);
    ASSERT_TRUE(Recording); // waiting to start again
    TaskCount = 0;
    TaskRowsMoved({ 0, 0 });
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 5000));
    ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    RunEventsFor(300);
    EXPECT_EQ(runs().size(), 1u);
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].task, "deleted");
    EXPECT_EQ(journal[0].restarts, 0);
}

// A window that passes whole while another task records is missed, once, and
// says why; one already past when it was added is left alone.
TEST_F(SchedulerTest, WindowThatPassesDuringAnotherRecordingIsMissedOnce)
{
    const int outside = addTask(-60000, 1000, "added-past");
    const int first = addTask(300, 2000, "first"); // 300..2300
    const int inside = addTask(700, 800, "inside"); // 700..1500
    ScheduleNextTask();
    ASSERT_TRUE(waitForEndedRuns(1, 5000));
    RunEventsFor(300);
    ScheduleNextTask();
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(view.rowTexts(first), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_EQ(view.rowTexts(inside), (std::vector<std::string> { "Missed" }));
    EXPECT_TRUE(view.rowTexts(outside).empty());
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].task, "inside");
    EXPECT_EQ(journal[1].outcome, "missed");
    EXPECT_NE(journal[1].reason.find("another recording held the player"), std::string::npos);
}

// A stalled player that ignores SIGTERM is killed after the bound, and the
// recording goes on in the next part.
TEST_F(SchedulerTest, StalledPlayerThatIgnoresTheRequestIsKilledAfterTheBound)
{
    RecordingWatch::SetTimingForTests(200, 1000, 1500);
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "500", 1);
    ::setenv("VELNARO_FAKE_PLAYER_IGNORE_TERM", "1", 1);
    const int task = addTask(300, 8000, "stuck");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return runs().size() >= 2; }, 10000));
    ::unsetenv("VELNARO_FAKE_PLAYER_IGNORE_TERM");
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");
    const auto all = runs();
    ASSERT_NE(all[0].termNs, 0);
    EXPECT_EQ(all[0].exitNs, 0); // it never ended by itself: killed
    EXPECT_GE(nsToMs(all[1].startNs - all[0].termNs), 1500 + 1900);
    EXPECT_TRUE(all[1].argContains("stuck (2).ts"));
    EXPECT_TRUE(Recording);
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec" }));
    // The second player ignores SIGTERM too: the fixture kills it at the end.
    RecordingWatch::SetTimingForTests(0, 0);
}
