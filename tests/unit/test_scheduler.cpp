// The scheduler against a real process: the fake player, started through the
// real runner, armed by the real wake timer.
#include "SchedulerTest.h"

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
