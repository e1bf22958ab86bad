// What the scheduler tells about a recording has to be true, and no
// recording may cost another one: players that end by themselves, views
// beside recordings, names already taken, addresses that are no addresses,
// commands carried out with no copy running. The real runner starts the fake
// player; its log says what each player was given and when.
#include "LiveSchedulerTest.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/CommandLine.h"
#include "core/Journal.h"
#include "core/Settings.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingRun.h"
#include "sched/RecordingWatch.h"
#include "sched/TaskCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

class TruthTest : public LiveSchedulerTest<> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 0;
    }
    void TearDown() override
    {
        LiveSchedulerTest::TearDown();
        for (const char* name :
            { "VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "VELNARO_FAKE_PLAYER_SAY", "VELNARO_FAKE_PLAYER_WRITE_FOR_MS" })
            ::unsetenv(name);
        RecordingWatch::SetTimingForTests(0, 0);
    }
    // Velnaro starts again (after a close, or after it was killed): what it
    // knows comes from its files.
    void startAgain()
    {
        ReleaseScheduler();
        ResetSchedulerState();
        view.statuses.clear();
        AttachScheduler(&view, &recorder, &viewer);
        CreateSchedulerWakeTimer(CreateWakeTimer());
        ReportWindowsAtStart();
        ScheduleNextTask();
    }
    JournalEntry lastEntry() const
    {
        const auto entries = ReadJournal();
        return entries.empty() ? JournalEntry {} : entries.back();
    }
    bool waitForLines(size_t n, int timeoutMs)
    {
        return WaitUntil([&] { return ReadJournal().size() >= n && !Recording; }, timeoutMs);
    }
    std::string outputOf(int row) const { return ResolveOutputPath(TaskTable[static_cast<size_t>(row)]); }
    static void writeFile(const std::string& path, const std::string& bytes)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
};

// The files when no copy runs, as the command client has them.
class NoCopyHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return false; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

} // namespace

// Regression test: with "one instance" in the user's VLC preferences a second
// VLC handed its item to the first and exited, recording nothing. Every
// player gets --no-one-instance after the switches already added; the
// command text stays as built.
TEST_F(TruthTest, EveryPlayerIsAnInstanceOfItsOwn)
{
    const int task = addTask(60000, 1000, "own");
    RecordButtonPressed(task);
    ViewButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    EXPECT_EQ(recorder.CommandLine.find("one-instance"), std::string::npos) << recorder.CommandLine;
    EXPECT_EQ(viewer.CommandLine, PlayerCommandLine(BuildViewCommand(task)));
    for (const FakePlayerRun& run : runs()) {
        const bool hidden = run.hasArg("--intf=dummy");
        ASSERT_GE(run.args.size(), 4u);
        // Hidden: the dummy interface stays the first argument.
        EXPECT_EQ(run.args[hidden ? 2 : 3], "--no-one-instance");
        EXPECT_EQ(std::count(run.args.begin(), run.args.end(), "--no-one-instance"), 1);
    }
    RecordButtonPressed(task); // Stop
    ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 3000));
    viewer.TerminateProcess(0);
    ASSERT_TRUE(WaitUntil([&] { return !Viewing; }, 3000));
}

// Regression test: --add with no copy running planned the schedule in the
// command's own process, which knows nothing of the journal: every window
// that had passed got a "missed" line blaming sleep, recorded ones too, and
// the next start then showed them Missed. Only a running scheduler reports
// missed windows.
TEST_F(TruthTest, CommandsWithNoCopyRunningWriteNoMissedLines)
{
    const int recorded = addTask(-120000, 60000, "recorded");
    JournalEntry done = MissedJournalEntry(TaskTable[static_cast<size_t>(recorded)], "");
    done.outcome = "done";
    done.started = done.scheduledStart;
    done.ended = done.scheduledEnd;
    ASSERT_TRUE(AppendJournalEntry(done));
    ChannelTable[1].Name = "Test";
    SaveTaskFile();
    // The command's own process: no scheduler attached, nothing loaded.
    ReleaseScheduler();
    ResetSchedulerState();
    NoCopyHost host;
    const auto command = [&](const std::vector<std::string>& arguments) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        return RunTaskCommand(parsed, host).exitCode;
    };
    const auto at = [](int seconds) {
        return QDateTime::currentDateTime()
            .addSecs(seconds)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            .toStdString();
    };
    EXPECT_EQ(
        command({ "--add", "--channel", "Test", "--start", at(600), "--duration", "0:01:00", "--file", "later.ts" }),
        ExitDone);
    EXPECT_EQ(command({ "--remove", "2" }), ExitDone);
    EXPECT_EQ(
        command({ "--add", "--channel", "Test", "--start", at(-600), "--duration", "0:01:00", "--file", "gone.ts" }),
        ExitDone);
    ASSERT_EQ(TaskCount, 2);
    EXPECT_EQ(ReadJournal().size(), 1u) << "no line but the recorded one";
    EXPECT_FALSE(WakePending());
    // The copy that starts next reports the window passed between its runs, once.
    AttachScheduler(&view, &recorder, &viewer);
    CreateSchedulerWakeTimer(CreateWakeTimer());
    ReportWindowsAtStart();
    ScheduleNextTask();
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].task, "gone");
    EXPECT_EQ(journal[1].outcome, "missed");
    EXPECT_EQ(journal[1].reason, "Velnaro was not running");
}

// Regression test: a recording by hand whose player ended by itself was
// started again for ever, and a user who closed the window of a shown
// recording got it opened again. Each row: how the player ends, how often it
// may be started, and the outcome.
TEST_F(TruthTest, ARecordingByHandWhosePlayerEndsByItselfEnds)
{
    struct Case {
        const char* name;
        bool shown;
        bool writes;
        const char* exitAfterMs;
        size_t mostStarts;
        const char* outcome;
    };
    const Case cases[] = {
        // Closed by the user: a stop by the user, "Done".
        { "shown player closed by the user", true, true, "2500", 1, "stopped" },
        { "player that ends at once without writing", false, false, "300", 2, "failed" },
        { "player that writes and ends at once", false, true, "600", 3, "short" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("DISPLAY", ":99", 1);
        DisplayRec = c.shown;
        if (c.writes)
            LetThePlayerWrite();
        else
            ::unsetenv("VELNARO_FAKE_PLAYER_WRITE");
        ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", c.exitAfterMs, 1);
        QFile::remove(QString::fromStdString(logPath));
        TaskCount = 0;
        const size_t lines = ReadJournal().size();
        const int task = addTask(3600000, 1000, std::string("byhand") + (c.shown ? "s" : "") + (c.writes ? "w" : ""));
        RecordButtonPressed(task);
        ASSERT_TRUE(waitForLines(lines + 1, 40000)) << "the recording did not end";
        RunEventsFor(500);
        EXPECT_LE(runs().size(), c.mostStarts);
        EXPECT_GE(runs().size(), 1u);
        EXPECT_EQ(lastEntry().outcome, c.outcome) << lastEntry().reason;
        EXPECT_FALSE(Recording);
    }
}

// A recording by hand heals a stall only once it had data: one whose channel
// never sends ends failed, with its player started once.
TEST_F(TruthTest, ARecordingByHandThatNeverGetsDataIsNotHealed)
{
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE");
    RecordingWatch::SetTimingForTests(100, 800);
    const int task = addTask(3600000, 1000, "silent");
    RecordButtonPressed(task);
    ASSERT_TRUE(waitForLines(1, 10000));
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(lastEntry().outcome, "failed");
    EXPECT_EQ(lastEntry().reason, "no data came from the channel");
}

// Regression test: a task that came due while View was open was skipped. The
// wake stays armed, and the task records beside the view; a view on the one
// unicast UDP port the recording needs ends first.
TEST_F(TruthTest, ATaskThatComesDueDuringAViewRecordsAtItsTime)
{
    struct Case {
        const char* name;
        std::string viewedUrl;
        bool viewEnds;
    };
    const Case cases[] = {
        { "another port", "udp://@127.0.0.1:1235", false },
        { "the same unicast port", "udp://@127.0.0.1:1234", true },
        { "the same multicast group", "udp://@239.1.1.1:1234", false },
    };
    ChannelCount = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelTable[1]
            = { "Recorded", c.viewedUrl == "udp://@239.1.1.1:1234" ? c.viewedUrl : "udp://@127.0.0.1:1234" };
        ChannelTable[2] = { "Viewed", c.viewedUrl };
        QFile::remove(QString::fromStdString(logPath));
        TaskCount = 0;
        const int viewed = addTask(3600000, 1000, "viewed");
        TaskTable[static_cast<size_t>(viewed)].Channel = 2;
        const int task = addTask(1200, 1500, "due");
        ScheduleNextTask();
        ViewButtonPressed(viewed);
        ASSERT_TRUE(Viewing);
        EXPECT_TRUE(WakePending());
        const int64_t due = QDateTime::currentMSecsSinceEpoch() + 1200;
        ASSERT_TRUE(WaitUntil([&] { return Recording; }, 4000)) << "the task was skipped";
        EXPECT_LT(QDateTime::currentMSecsSinceEpoch() - due, 800);
        EXPECT_EQ(NextTask, task);
        ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
        if (c.viewEnds) {
            EXPECT_TRUE(WaitUntil([&] { return !viewer.Running(); }, 1000)) << "the view did not end";
        } else {
            RunEventsFor(300);
            EXPECT_TRUE(viewer.Running()) << "the view was ended";
        }
        ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 8000));
        viewer.TerminateProcess(0);
        ASSERT_TRUE(WaitUntil([&] { return !Viewing; }, 3000));
    }
}

// Regression test: Record on a task whose file held a finished recording
// wrote over it. It goes to a free name beside it (not a part's name), which
// the tooltip and the journal give; the old file keeps its bytes.
TEST_F(TruthTest, ARecordingNeverWritesOverAnother)
{
    const int task = addTask(3600000, 1000, "kept");
    const std::string file = outputOf(task);
    const std::string old(60000, 'K');
    writeFile(file, old);
    RecordButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    const std::string free = videos + "/kept [2].ts";
    EXPECT_TRUE(runs()[0].argContains(free)) << "not into the free name";
    EXPECT_NE(
        view.tooltips[task].find(file + " already holds a recording: this one goes into " + free), std::string::npos)
        << view.tooltips[task];
    RunEventsFor(600);
    StopRecordingByHand();
    ASSERT_TRUE(waitForLines(1, 5000));
    EXPECT_EQ(ReadFileBytes(file), old);
    EXPECT_GT(QFileInfo(QString::fromStdString(free)).size(), 0);
    EXPECT_EQ(lastEntry().file, free);
    EXPECT_NE(view.tooltips[task].find("already holds a recording"), std::string::npos) << view.tooltips[task];
    // The next one takes the next free name; parts stay "(n)".
    RecordButtonPressed(task);
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 2; }, 3000));
    EXPECT_TRUE(runs()[1].argContains(videos + "/kept [3].ts"));
    StopRecordingByHand();
    ASSERT_TRUE(waitForLines(2, 5000));
}

// Regression test: a task whose address is refused (it would read as a
// player option) or whose channel is no longer in the list started the
// player with no address. No player starts; it fails at once with why.
TEST_F(TruthTest, ATaskWithoutAStreamAddressStartsNoPlayer)
{
    struct Case {
        const char* name;
        int32_t channel;
        std::string url;
        std::string reason;
    };
    const Case cases[] = {
        { "address like an option", 1, "--play-and-exit",
            "the channel's address --play-and-exit is not a stream address" },
        { "address like a colon option", 1, ":sout=#std{dst=/x}",
            "the channel's address :sout=#std{dst=/x} is not a stream address" },
        { "channel no longer in the list", 7, "udp://@127.0.0.1:1234", "channel 7 is no longer in the channel list" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelTable[1].URL = c.url;
        for (bool timed : { true, false }) {
            SCOPED_TRACE(timed ? "timed" : "by hand");
            TaskCount = 0;
            const size_t lines = ReadJournal().size();
            // Names of their own: a window is known by its task's name and times.
            const int task = addTask(timed ? 300 : 3600000, 2000, std::string(timed ? "timed " : "byhand ") + c.name);
            TaskTable[static_cast<size_t>(task)].Channel = c.channel;
            if (timed)
                ScheduleNextTask();
            else
                RecordButtonPressed(task);
            ASSERT_TRUE(waitForLines(lines + 1, 3000));
            EXPECT_FALSE(Recording);
            EXPECT_EQ(lastEntry().outcome, "failed");
            EXPECT_EQ(lastEntry().reason, c.reason);
            EXPECT_EQ(view.rowTexts(task).back(), "Failed");
        }
    }
    EXPECT_TRUE(runs().empty()) << "a player was started";
}

// Regression test: Velnaro killed in a window, then started again in it: the
// late start wrote over the first part, and the killed run had no journal
// line. The run found from its files gets its line; the rest of the window
// goes into the next part; the window's outcome covers both.
TEST_F(TruthTest, ARecordingCutByAKillIsFoundAndTheRestRecordedBesideIt)
{
    const int task = addTask(300, 9000, "killed");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    RunEventsFor(2000);
    // Killed: nothing more of this run is done; its player finishes (the
    // parent-death signal) and leaves its file.
    recorder.OnTerminated = nullptr;
    recorder.SendSignal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Running(); }, 3000));
    recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
    const std::string first = outputOf(task);
    const std::string firstBytes = ReadFileBytes(first);
    ASSERT_FALSE(firstBytes.empty());
    EXPECT_TRUE(ReadJournal().empty());
    startAgain();
    const auto found = ReadJournal();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].outcome, "short");
    EXPECT_EQ(found[0].reason, "Velnaro ended unexpectedly during the recording");
    EXPECT_NEAR(found[0].coveredSeconds, 2.0, 0.7);
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 2; }, 3000)) << "the rest was not recorded";
    EXPECT_TRUE(runs()[1].argContains(videos + "/killed (2).ts"));
    EXPECT_NE(view.tooltips[task].find("the rest is being recorded"), std::string::npos) << view.tooltips[task];
    ASSERT_TRUE(waitForLines(2, 12000));
    EXPECT_EQ(ReadFileBytes(first).substr(0, firstBytes.size()), firstBytes) << "the first part was written over";
    const JournalEntry e = lastEntry();
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.reason, "Velnaro ended unexpectedly during the recording");
    EXPECT_EQ(e.files.size(), 2u);
    EXPECT_NEAR(e.coveredSeconds, 8.5, 1.2);
    EXPECT_EQ(e.restarts, 1);
    // Nothing is found again at the next start.
    startAgain();
    EXPECT_EQ(ReadJournal().size(), 2u);
}

// Regression test: closed in a window (SIGTERM, log-out, service stop), then
// started again in it: the rest was never recorded, and the cell read "Done".
// The close reads Short with why, and the rest is recorded at the next start.
TEST_F(TruthTest, ARecordingCutByACloseRecordsTheRestWhenVelnaroIsBack)
{
    const int task = addTask(300, 9000, "closed");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 1; }, 3000));
    RunEventsFor(2000);
    Closing = true;
    StopPlayersForClose();
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Running(); }, 3000));
    const auto closed = ReadJournal();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].outcome, "short");
    EXPECT_EQ(closed[0].reason, "Velnaro was closed during the recording");
    startAgain();
    EXPECT_EQ(view.rowTexts(task).front(), "Short");
    EXPECT_NE(view.tooltips[task].find("Velnaro was closed during the recording"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return Recording && runs().size() == 2; }, 3000)) << "the rest was not recorded";
    ASSERT_TRUE(waitForLines(2, 12000));
    const JournalEntry e = lastEntry();
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.reason, "Velnaro was closed during the recording");
    EXPECT_EQ(e.files.size(), 2u);
    EXPECT_NEAR(e.coveredSeconds, 8.5, 1.2);
    EXPECT_EQ(view.rowTexts(task).back(), "Short");
    // A stop by the user stays "Done" and is not started again.
    const int stopped = addTask(-500, 60000, "stopped");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return Recording && NextTask == stopped; }, 3000));
    RunEventsFor(500);
    StopRecordingByHand();
    ASSERT_TRUE(waitForLines(3, 5000));
    startAgain();
    RunEventsFor(300);
    EXPECT_FALSE(Recording);
    EXPECT_EQ(view.rowTexts(stopped), (std::vector<std::string> { "Done" }));
}

// Regression test: a try that could not open the stream idled for a whole
// stall time; and a recording with data read "no data". The player's own
// messages end such a try at once, the next comes after the back-off, a
// refusing server is named, and a recording with data never reads "no data".
TEST_F(TruthTest, TriesThatCannotOpenTheStreamEndAtOnce)
{
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE");
    ::setenv("VELNARO_FAKE_PLAYER_SAY",
        "[00007f] access stream error: HTTP 503 error|[00007f] main input error: VLC is unable to open the MRL "
        "'http://127.0.0.1:9/live.ts'. Check the log for details.",
        1);
    const int refused = addTask(300, 6000, "refused");
    ScheduleNextTask();
    ASSERT_TRUE(waitForLines(1, 12000));
    // Each try ends at once, the next 2 s later: not one stall time (15 s) each.
    EXPECT_GE(runs().size(), 3u);
    for (size_t i = 1; i < runs().size(); ++i)
        EXPECT_LT(runs()[i].startNs - runs()[i - 1].startNs, 3000000000LL) << i;
    EXPECT_EQ(lastEntry().outcome, "failed");
    EXPECT_EQ(lastEntry().reason, "the server refused another connection: it may allow fewer at once");
    EXPECT_EQ(view.rowTexts(refused).back(), "Failed");

    // Data first, then the channel away: the stream stopped, not "no data".
    ::unsetenv("VELNARO_FAKE_PLAYER_SAY");
    LetThePlayerWrite();
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "800", 1);
    ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "1000", 1);
    const int dropped = addTask(300, 10000, "dropped");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return runs().size() >= 4 && Recording; }, 5000));
    ::setenv("VELNARO_FAKE_PLAYER_SAY", "main input error: VLC is unable to open the MRL 'http://x'", 1);
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE");
    ASSERT_TRUE(waitForLines(2, 15000));
    EXPECT_EQ(lastEntry().outcome, "short");
    EXPECT_NE(lastEntry().reason, "no data came from the channel");
    EXPECT_FALSE(lastEntry().reason.empty());
    EXPECT_GT(lastEntry().bytes, 0);
    EXPECT_EQ(view.rowTexts(dropped).back(), "Short");
}
