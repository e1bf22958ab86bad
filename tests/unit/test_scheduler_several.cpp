// Several recordings at once (MaxRecordings above 1), against the real
// scheduler: the fake player started through real runners, armed by the real
// wake timer. Each test gives the channels it needs.
#include "LiveSchedulerTest.h"

#include "core/ChannelList.h"
#include "core/CommandLine.h"
#include "core/Journal.h"
#include "core/Settings.h"
#include "sched/RecordingResume.h"
#include "sched/RunningRecordings.h"
#include "sched/TaskCommands.h"

#include <QDateTime>
#include <QFile>

#include <csignal>
#include <cstdlib>

namespace {

class SeveralRecordingsTest : public LiveSchedulerTest<> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 0;
        MaxRecordings = 2;
        ChannelCount = 3;
        ChannelTable[1] = { "One", "udp://@127.0.0.1:5301" };
        ChannelTable[2] = { "Two", "udp://@127.0.0.1:5302" };
        ChannelTable[3] = { "Three", "udp://@127.0.0.1:5303" };
    }

    bool waitForLines(size_t n, int timeoutMs)
    {
        return WaitUntil([n] { return ReadJournal().size() >= n; }, timeoutMs);
    }

    // ms since the epoch of a task's start and end.
    static int64_t startMs(int row)
    {
        return FromOleDate(TaskTable[static_cast<size_t>(row)].StartTime).toMSecsSinceEpoch();
    }
    static int64_t endMs(int row)
    {
        return FromOleDate(TaskTable[static_cast<size_t>(row)].EndTime).toMSecsSinceEpoch();
    }
};

int64_t ms(int64_t ns)
{
    return ns / 1000000;
}

} // namespace

// Two at once, three overlapping tasks on three channels: the first two
// record their whole windows side by side; the third waits for a place and
// starts as the first ends, late, and its outcome says so.
TEST_F(SeveralRecordingsTest, TwoRecordOnTimeAndTheThirdStartsWhenTheFirstEnds)
{
    // The third starts more than the start-up allowance late, with more than that left of its window.
    const int first = addTaskOn(1, 400, 6000, "first");
    const int second = addTaskOn(2, 400, 7000, "second");
    const int third = addTaskOn(3, 800, 12000, "third");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([] { return RunningRecordings().size() == 2; }, 3000));
    EXPECT_TRUE(Recording);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    RunEventsFor(1000); // the third's start passes
    EXPECT_EQ(runs().size(), 2u);
    ASSERT_TRUE(waitForLines(3, 20000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 3u);
    const FakePlayerRun* a = runOfTask(all, "first");
    const FakePlayerRun* b = runOfTask(all, "second");
    const FakePlayerRun* c = runOfTask(all, "third");
    ASSERT_TRUE(a && b && c);
    // The first two on time, each stopped at its end.
    EXPECT_NEAR(ms(a->startNs), startMs(first), 300);
    EXPECT_NEAR(ms(b->startNs), startMs(second), 300);
    EXPECT_NEAR(ms(a->termNs), endMs(first), 300);
    EXPECT_NEAR(ms(b->termNs), endMs(second), 300);
    // The third only once the first's player had ended, not at its own start.
    EXPECT_GE(c->startNs, a->exitNs);
    EXPECT_GT(ms(c->startNs), startMs(third) + 500);
    const auto journal = ReadJournal();
    ASSERT_TRUE(lineFor(journal, "first") && lineFor(journal, "second") && lineFor(journal, "third"));
    EXPECT_EQ(lineFor(journal, "first")->outcome, "done");
    EXPECT_EQ(lineFor(journal, "second")->outcome, "done");
    EXPECT_EQ(lineFor(journal, "third")->outcome, "short");
    EXPECT_NE(lineFor(journal, "third")->reason.find("the recording started late"), std::string::npos)
        << lineFor(journal, "third")->reason;
    EXPECT_EQ(view.rowTexts(first).front(), "Rec");
    EXPECT_EQ(view.rowTexts(second).front(), "Rec");
    EXPECT_EQ(view.rowTexts(third).front(), "Rec");
    EXPECT_FALSE(Recording);
}

// The same channel never gets two players, whatever the limit: the second
// task on it starts only once the first's player has ended.
TEST_F(SeveralRecordingsTest, OneChannelNeverGetsTwoPlayers)
{
    addTaskOn(1, 300, 1200, "earlier");
    const int later = addTaskOn(1, 700, 1500, "later");
    ScheduleNextTask();
    ASSERT_TRUE(waitForLines(2, 8000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    const FakePlayerRun* a = runOfTask(all, "earlier");
    const FakePlayerRun* b = runOfTask(all, "later");
    ASSERT_TRUE(a && b);
    EXPECT_GE(b->startNs, a->exitNs);
    EXPECT_GT(ms(b->startNs), startMs(later) + 500);
}

// Two list entries on one unicast address: the second recording does not
// start (a second player would take the first one's packets); its window
// fails at once with why, told in a notification, and the first stays whole.
TEST_F(SeveralRecordingsTest, TheSecondOnTheSameUnicastAddressFailsAtOnceAndTheFirstRunsOn)
{
    ChannelTable[2] = { "One again", "udp://@127.0.0.1:5301" };
    const int first = addTaskOn(1, 300, 1800, "whole");
    const int second = addTaskOn(2, 600, 1800, "refused");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([] { return !ReadJournal().empty(); }, 3000));
    // At once: the line of the refused one comes before the first has ended.
    const auto early = ReadJournal();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].task, "refused");
    EXPECT_EQ(early[0].outcome, "failed");
    EXPECT_NE(
        early[0].reason.find("another recording has this address open (udp://@127.0.0.1:5301)"), std::string::npos)
        << early[0].reason;
    EXPECT_TRUE(Recording);
    ASSERT_TRUE(waitForLines(2, 6000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 1u) << "a second player was started on the same address";
    EXPECT_NEAR(ms(all[0].termNs), endMs(first), 300);
    EXPECT_EQ(lineFor(ReadJournal(), "whole")->outcome, "done");
    EXPECT_EQ(view.rowTexts(second), (std::vector<std::string> { "Failed" }));
    bool told = false;
    for (const std::string& notice : view.notices)
        told = told || (notice.find("refused") != std::string::npos && notice.find("address") != std::string::npos);
    EXPECT_TRUE(told);
}

// velnaro --stop N stops row N's recording only; --stop the rest; a row
// that does not record is told apart.
TEST_F(SeveralRecordingsTest, StopOfOneRowStopsOnlyThatRecording)
{
    const int a = addTaskOn(1, 60000, 1000, "kept");
    const int b = addTaskOn(2, 60000, 1000, "stopped");
    const int idle = addTaskOn(3, 60000, 1000, "idle");
    RecordButtonPressed(a);
    RecordButtonPressed(b);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    ASSERT_EQ(RunningRecordings().size(), 2u);
    EXPECT_EQ(StopRecordings(idle), StopResult::RowNotRecording);
    EXPECT_EQ(StopRecordings(b), StopResult::Stopped);
    ASSERT_TRUE(WaitUntil([] { return RunningRecordings().size() == 1; }, 3000));
    EXPECT_EQ(RunningRecordings()[0].task, a);
    EXPECT_NE(runOfTask(runs(), "stopped")->exitNs, 0);
    EXPECT_EQ(runOfTask(runs(), "kept")->termNs, 0);
    EXPECT_TRUE(Recording);
    EXPECT_EQ(StopRecordings(0), StopResult::Stopped);
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 3000));
    EXPECT_EQ(StopRecordings(0), StopResult::NothingRecords);
    EXPECT_EQ(view.rowTexts(a).back(), "Done");
    EXPECT_EQ(view.rowTexts(b).back(), "Done");
}

// Record by hand on a row beside a running one: the limit, the same channel
// and the same unicast address are told, and nothing starts.
TEST_F(SeveralRecordingsTest, RecordByHandBesideOthersRespectsTheLimitTheChannelAndTheAddress)
{
    ChannelTable[3] = { "Two again", "udp://@127.0.0.1:5302" };
    const int one = addTaskOn(1, 60000, 1000, "one");
    const int two = addTaskOn(2, 60000, 1000, "two");
    const int sameChannel = addTaskOn(1, 60000, 1000, "same-channel");
    const int sameAddress = addTaskOn(3, 60000, 1000, "same-address");
    RecordButtonPressed(one);
    RecordButtonPressed(sameChannel);
    RecordButtonPressed(two);
    RecordButtonPressed(sameAddress);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    RunEventsFor(300);
    EXPECT_EQ(runs().size(), 2u);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_NE(view.messages[0].find("\"one\""), std::string::npos) << view.messages[0];
    // With two running the limit is reached before the address is looked at.
    EXPECT_NE(view.messages[1].find("2 recordings"), std::string::npos) << view.messages[1];
    MaxRecordings = 3;
    RecordButtonPressed(sameAddress);
    ASSERT_EQ(view.messages.size(), 3u);
    EXPECT_NE(view.messages[2].find("udp://@127.0.0.1:5302"), std::string::npos) << view.messages[2];
    EXPECT_EQ(runs().size(), 2u);
    StopRecordings(0);
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 3000));
}

// The power action after timed recordings comes once, after the last of
// them has ended, not after the first.
TEST_F(SeveralRecordingsTest, PowerActionFollowsTheLastOfTwoTimedRecordings)
{
    SuspendMode = 1;
    addTaskOn(1, 300, 600, "shorter");
    const int longer = addTaskOn(2, 300, 2600, "longer");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !power->calls.empty(); }, 12000));
    RunEventsFor(4000); // a second action would come within the pause of the first's
    ASSERT_EQ(power->calls.size(), 1u);
    const auto all = runs();
    const FakePlayerRun* last = runOfTask(all, "longer");
    ASSERT_TRUE(last && last->exitNs != 0);
    EXPECT_GE(power->calls[0].realtimeNs, last->exitNs);
    EXPECT_GE(ms(power->calls[0].realtimeNs), endMs(longer) + 3000 - 50);
    EXPECT_FALSE(power->calls[0].recording);
}

// Rows moved and deleted while two record: each outcome lands on its own
// task's row, and a deleted one's nowhere.
TEST_F(SeveralRecordingsTest, RowsMovedWhileTwoRecordKeepEachOutcomeOnItsRow)
{
    addTaskOn(3, 60000, 1000, "gone");
    addTaskOn(1, 60000, 1000, "alpha");
    addTaskOn(2, 60000, 1000, "beta");
    RecordButtonPressed(2);
    RecordButtonPressed(3);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    // Row 1 is deleted and the other two change places: alpha 2 -> 2, beta 3 -> 1.
    const TTaskRecord alpha = TaskTable[2];
    const TTaskRecord beta = TaskTable[3];
    TaskTable[1] = beta;
    TaskTable[2] = alpha;
    TaskCount = 2;
    TaskRowsMoved({ 0, 0, 2, 1 });
    ScheduleNextTask();
    std::vector<int32_t> rows;
    for (const RunningRecording& r : RunningRecordings())
        rows.push_back(r.task);
    EXPECT_EQ(rows, (std::vector<int32_t> { 2, 1 }));
    EXPECT_EQ(StopRecordings(1), StopResult::Stopped); // beta
    ASSERT_TRUE(WaitUntil([] { return RunningRecordings().size() == 1; }, 3000));
    EXPECT_EQ(runOfTask(runs(), "alpha")->termNs, 0);
    EXPECT_NE(runOfTask(runs(), "beta")->exitNs, 0);
    StopRecordings(0);
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 3000));
    EXPECT_EQ(view.rowTexts(1).back(), "Done");
    EXPECT_EQ(view.rowTexts(2).back(), "Done");
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].task, "beta");
    EXPECT_EQ(journal[1].task, "alpha");
}

// With one at a time the limit holds as always: a task on another channel
// that overlaps the running one starts late, when it ends.
TEST_F(SeveralRecordingsTest, OneAtATimeStillStartsTheOverlappingTaskWhenTheFirstEnds)
{
    MaxRecordings = 1;
    addTaskOn(1, 300, 1200, "running");
    const int waiting = addTaskOn(2, 600, 1500, "waiting");
    ScheduleNextTask();
    ASSERT_TRUE(waitForLines(2, 8000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_GE(runOfTask(all, "waiting")->startNs, runOfTask(all, "running")->exitNs);
    EXPECT_GT(ms(runOfTask(all, "waiting")->startNs), startMs(waiting) + 500);
}

// Velnaro killed while two record: the next start finds both from the note
// the run left behind, gives each its journal line, and tells each.
TEST_F(SeveralRecordingsTest, AKillWhileTwoRecordIsFoundForEachOfThem)
{
    addTaskOn(1, 60000, 1000, "left");
    addTaskOn(2, 60000, 1000, "right");
    RecordButtonPressed(1);
    RecordButtonPressed(2);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    RunEventsFor(1500);
    // Killed: nothing more of this run is done; the players end and leave their files.
    const std::vector<TAppRunner*> spares = SpareRecordingRunnersForTests();
    ASSERT_EQ(spares.size(), 1u);
    for (TAppRunner* runner : { &recorder, spares[0] }) {
        runner->OnTerminated = nullptr;
        runner->SendSignal(SIGTERM);
    }
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Running() && !spares[0]->Running(); }, 3000));
    recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
    EXPECT_TRUE(ReadJournal().empty());
    ReleaseScheduler();
    ResetSchedulerState();
    view.notices.clear();
    AttachScheduler(&view, &recorder, &viewer);
    CreateSchedulerWakeTimer(CreateWakeTimer());
    ReportWindowsAtStart();
    const auto found = ReadJournal();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].task, "left");
    EXPECT_EQ(found[1].task, "right");
    for (const JournalEntry& e : found) {
        EXPECT_EQ(e.outcome, "short");
        EXPECT_EQ(e.reason, "Velnaro ended unexpectedly during the recording");
        EXPECT_GT(e.bytes, 0);
    }
    ASSERT_EQ(view.notices.size(), 2u);
    EXPECT_NE(view.notices[0].find("left"), std::string::npos);
    EXPECT_NE(view.notices[1].find("right"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(RecordingNotePath())));
}

// Suspend ends every recording that runs and acts at once, once.
TEST_F(SeveralRecordingsTest, SuspendEndsEveryRecordingAndActsOnce)
{
    SuspendMode = 1;
    addTaskOn(1, 60000, 1000, "first");
    addTaskOn(2, 60000, 1000, "second");
    RecordButtonPressed(1);
    RecordButtonPressed(2);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    SuspendButtonPressed();
    ASSERT_EQ(power->calls.size(), 1u);
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 3000));
    for (const FakePlayerRun& run : runs()) {
        EXPECT_NE(run.termNs, 0);
        EXPECT_NE(run.exitNs, 0);
    }
    RunEventsFor(300);
    EXPECT_EQ(power->calls.size(), 1u);
    EXPECT_EQ(view.rowTexts(1).back(), "Done");
    EXPECT_EQ(view.rowTexts(2).back(), "Done");
}

namespace {

// The running copy, as the control service serves a command.
class RunningHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return true; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

CommandResult command(const std::vector<std::string>& arguments)
{
    RunningHost host;
    return RunTaskCommand(ParseCommandLine(arguments), host);
}

} // namespace

// Regression test: --record refused any recording while one ran, whatever
// the limit. velnaro --record N beside a running recording: it starts where the limit
// lets it; a row that records already is told (it is not stopped), and
// beyond the limit the command says it did not start.
TEST_F(SeveralRecordingsTest, RecordCommandStartsBesideARunningRecordingWithinTheLimit)
{
    addTaskOn(1, 60000, 1000, "one");
    addTaskOn(2, 60000, 1000, "two");
    addTaskOn(3, 60000, 1000, "three");
    EXPECT_EQ(command({ "--record", "1" }).exitCode, 0);
    EXPECT_EQ(command({ "--record", "2" }).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 2; }, 3000));
    const CommandResult again = command({ "--record", "1" });
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("row 1"), std::string::npos) << again.err;
    EXPECT_EQ(command({ "--record", "3" }).exitCode, 1); // two at once already
    RunEventsFor(200);
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_EQ(RunningRecordings().size(), 2u);
    EXPECT_EQ(command({ "--stop", "2" }).exitCode, 0);
    ASSERT_TRUE(WaitUntil([] { return RunningRecordings().size() == 1; }, 3000));
    EXPECT_EQ(command({ "--stop" }).exitCode, 0);
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 3000));
}
