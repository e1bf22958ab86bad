// The scheduler's wake and power action against the fake player: the end
// wake, the pause before the power action, stale and cancelled wakes, clock
// and time-zone changes, and a wake helper that goes away.
#include "SchedulerTest.h"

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
