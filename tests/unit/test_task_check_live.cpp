// The task check planned from what happens now: the recordings that run hold
// their places (a task that records is never told it waits), a window that
// will not be started again holds none, a task that waits for the others is
// told so only while they hold their places, and a turn that would come too
// late into a window is no start.
#include "TaskCheckFixture.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Settings.h"
#include "core/TaskCheck.h"
#include "core/TaskRowName.h"
#include "sched/TaskCheckContext.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <set>

namespace {

constexpr double second = 1.0 / 86400;
using K = TaskCheckKind;

class TaskCheckLiveTest : public TaskCheckFixture {
protected:
    void SetUp() override
    {
        SetUpAt(QTime(20, 0),
            { { "One", "udp://@239.1.1.1:1234" }, { "Two", "udp://@239.1.1.2:1234" },
                { "Three", "udp://@239.1.1.3:1234" }, { "Four", "udp://@239.1.1.4:1234" } });
    }

    // The windows of these tasks (by name) are done with.
    void doneWith(std::set<std::string> names)
    {
        options.windowDone = [names](const TTaskRecord& t) { return names.count(TaskRowName(t.FileName.str())) != 0; };
    }

    // Timed recordings of these rows run now, each until its task's end.
    void running(const std::vector<int32_t>& rows)
    {
        options.running.clear();
        for (int32_t row : rows)
            options.running.push_back({ row, false, TaskTable[static_cast<size_t>(row)].EndTime });
    }
};

// Two at once, three overlapping tasks on three channels, the third within
// the other two: what each is told follows what records now.
TEST_F(TaskCheckLiveTest, TheOverlapMarksFollowWhatRecordsNow)
{
    struct Case {
        const char* name;
        std::vector<int32_t> running;
        std::set<std::string> done;
        std::vector<std::vector<K>> kinds; // rows 1 to 3
    };
    const std::vector<Case> cases = {
        { "nothing known to run: the plan of the list", {}, {},
            { { K::OverlapHidesOther }, { K::OverlapHidesOther }, { K::OverlapNotRecorded } } },
        { "the first two record: the third still cannot start", { 1, 2 }, {},
            { { K::OverlapHidesOther }, { K::OverlapHidesOther }, { K::OverlapNotRecorded } } },
        // Regression test: the second stopped by hand, the third took its place
        // and records, yet it was still told it would not be recorded.
        { "the second stopped, the third records in its place", { 1, 3 }, { "second" }, { {}, {}, {} } },
        { "the second stopped, the third about to take its place", { 1 }, { "second" }, { {}, {}, {} } },
        // The list alone would have the first record and the third wait.
        { "a recording that records is never told it waits, whatever the list says", { 2, 3 }, {},
            { { K::OverlapStartsLate }, { K::OverlapDelaysOther }, { K::OverlapDelaysOther } } },
        { "the first two done with: nothing holds the third up", {}, { "first", "second" }, { {}, {}, {} } },
        { "a window done with that records again (by its row) holds its place", { 1, 2 }, { "first", "second" },
            { { K::OverlapHidesOther }, { K::OverlapHidesOther }, { K::OverlapNotRecorded } } },
    };
    options.maxRecordings = 2;
    setTasks({ task("first", -10, 70, 1), task("second", -10, 70, 2), task("third", -5, 35, 3) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        running(c.running);
        doneWith(c.done);
        for (int32_t row = 1; row <= 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(kinds(row), c.kinds[static_cast<size_t>(row - 1)]);
        }
    }
}

// A recording by hand holds its place until it is stopped: with one at a
// time no timed task starts beside it (it is told so), with two the next
// one does.
TEST_F(TaskCheckLiveTest, ARecordingByHandHoldsItsPlaceUntilStopped)
{
    setTasks({ task("later", 120, 30, 1), task("by-hand", 600, 30, 2) });
    options.running = { { 2, true, FarFuture } };
    options.maxRecordings = 1;
    EXPECT_EQ(kinds(1), std::vector<K> { K::OverlapNotRecorded });
    EXPECT_EQ(kinds(2), std::vector<K> { K::OverlapHidesOther });
    options.maxRecordings = 2;
    EXPECT_TRUE(kinds(1).empty());
    EXPECT_TRUE(kinds(2).empty());
    // Its own window, later, is recorded in it: nothing is told of it.
    options.maxRecordings = 1;
    setTasks({ task("by-hand", 120, 30, 2) });
    EXPECT_TRUE(kinds(1).empty());
}

// With one at a time a task whose turn would come with less of its window
// left than a player takes to start is not recorded (the scheduler starts no
// player for it); a little more left, it starts late.
TEST_F(TaskCheckLiveTest, ATurnTooLateIntoTheWindowIsNotAStart)
{
    options.maxRecordings = 1;
    struct Case {
        const char* name;
        double restSeconds; // of the second's window when the first ends
        K kind;
    };
    const Case cases[] = {
        { "3 s left", 3, K::OverlapNotRecorded },
        { "10 s left", 10, K::OverlapStartsLate },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTaskRecord waits = task("waits", 30, 30, 2);
        waits.EndTime = now + 60 * minute + c.restSeconds * second;
        setTasks({ task("first", 10, 50, 1), waits });
        EXPECT_EQ(kinds(2), std::vector<K> { c.kind });
    }
}

// The same from the journal, as `velnaro --check` sees it with no copy
// running: a once task stopped in its window (a line that Velnaro's end did
// not cut) holds no place; one cut by Velnaro's end is started again and does.
TEST_F(TaskCheckLiveTest, TheJournalTellsWhichWindowsAreDoneWith)
{
    setTasks({ task("first", -10, 70, 1), task("second", -10, 70, 2), task("third", -5, 35, 3) });
    auto line = [](const TTaskRecord& t, const char* outcome, const char* reason) {
        JournalEntry e;
        e.task = TaskRowName(t.FileName.str());
        e.scheduledStart = FromOleDate(t.StartTime);
        e.scheduledEnd = FromOleDate(t.EndTime);
        e.started = e.scheduledStart;
        e.outcome = outcome;
        e.reason = reason;
        return e;
    };
    ASSERT_TRUE(AppendJournalEntry(line(TaskTable[2], "stopped", "")));
    auto check = [&] {
        TaskCheckOptions context = SchedulerTaskCheckOptions(false);
        context.now = now;
        context.maxRecordings = 2;
        context.wakeAvailable = true;
        context.freeBytes = options.freeBytes;
        return CheckStoredTaskList(context);
    };
    EXPECT_FALSE(check().anyProblem);
    EXPECT_TRUE(check().lines.empty());
    ASSERT_TRUE(AppendJournalEntry(line(TaskTable[2], "short", "Velnaro was closed during the recording")));
    const TaskListReport cut = check();
    ASSERT_EQ(cut.lines.size(), 3u);
    EXPECT_EQ(cut.lines[2].rfind("3: ", 0), 0u);
    EXPECT_NE(cut.lines[2].find("will not be recorded"), std::string::npos) << cut.lines[2];
}

} // namespace
