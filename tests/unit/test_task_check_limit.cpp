// The task check with several recordings at once: overlap is a problem only
// beyond MaxRecordings (its text names the tasks and the limit), one channel
// keeps one player, two entries on one unicast address are a conflict; and a
// once task whose window passed with its recording is no problem.
#include "TaskCheckFixture.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Settings.h"
#include "core/TaskCheck.h"
#include "core/Texts.h"
#include "sched/RecordingHistory.h"
#include "sched/TaskCheckContext.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace {

using K = TaskCheckKind;

class TaskCheckLimitTest : public TaskCheckFixture {
protected:
    void SetUp() override
    {
        SetUpAt(QTime(12, 0),
            { { "One", "udp://@239.1.1.1:1234" }, { "Two", "udp://@239.1.1.2:1234" },
                { "Three", "udp://@239.1.1.3:1234" }, { "Local", "udp://@127.0.0.1:5000" },
                { "Local again", "udp://@127.0.0.1:5000" }, { "Any", "udp://@:5000" },
                { "Group again", "udp://@239.1.1.1:1234" } });
    }
};

TEST_F(TaskCheckLimitTest, OverlapCountsAgainstTheLimit)
{
    struct Case {
        const char* name;
        int32_t limit;
        std::vector<TTaskRecord> tasks;
        std::vector<std::vector<K>> kinds; // per row
    };
    const std::vector<Case> cases = {
        { "one at a time: the second waits", 1, { task("a", 60, 60, 1), task("b", 90, 60, 2) },
            { { K::OverlapDelaysOther }, { K::OverlapStartsLate } } },
        { "two at a time: both record", 2, { task("a", 60, 60, 1), task("b", 90, 60, 2) }, { {}, {} } },
        { "two at a time, three at once: the third waits for both", 2,
            { task("a", 60, 60, 1), task("b", 70, 60, 2), task("c", 80, 60, 3) },
            { { K::OverlapDelaysOther }, { K::OverlapDelaysOther }, { K::OverlapStartsLate } } },
        { "two at a time, the third within both", 2,
            { task("a", 60, 120, 1), task("b", 70, 120, 2), task("c", 80, 30, 3) },
            { { K::OverlapHidesOther }, { K::OverlapHidesOther }, { K::OverlapNotRecorded } } },
        { "three at a time, three at once", 3, { task("a", 60, 60, 1), task("b", 70, 60, 2), task("c", 80, 60, 3) },
            { {}, {}, {} } },
        { "two at a time, but one channel has one player", 2, { task("a", 60, 60, 1), task("b", 90, 60, 1) },
            { { K::OverlapDelaysOther }, { K::OverlapStartsLate } } },
        { "two entries on one multicast group record together", 2, { task("a", 60, 60, 1), task("b", 90, 60, 7) },
            { {}, {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.maxRecordings = c.limit;
        setTasks(c.tasks);
        for (int32_t row = 1; row <= TaskCount; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(kinds(row), c.kinds[static_cast<size_t>(row - 1)]);
        }
    }
}

// MaxRecordings is what the check counts with unless it is told another limit.
TEST_F(TaskCheckLimitTest, TheSettingIsTheLimit)
{
    setTasks({ task("a", 60, 60, 1), task("b", 90, 60, 2) });
    MaxRecordings = 2;
    EXPECT_TRUE(kinds(2).empty());
    MaxRecordings = 1;
    EXPECT_EQ(kinds(2), std::vector<K> { K::OverlapStartsLate });
}

// Beyond the limit the text names every recording that holds the task up, the limit, and when it starts.
TEST_F(TaskCheckLimitTest, TheTextNamesTheTasksAndTheLimit)
{
    options.maxRecordings = 2;
    setTasks({ task("film", 60, 60, 1), task("news", 70, 80, 2), task("sport", 80, 60, 3) });
    const auto waiting = findings(3);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].text,
        "Overlaps \"film\" (row 1), \"news\" (row 2); at most 2 recordings run at once: this task will start late, "
        "at "
            + FormatWeekdayDateTime(now + 120 * minute, LongTimeFormat()).toStdString());
    EXPECT_EQ(waiting[0].otherTask, 1);
    for (int32_t holder : { 1, 2 }) {
        const auto held = findings(holder);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].otherTask, 3);
        EXPECT_EQ(held[0].text.rfind("Overlaps \"sport\" (row 3), which will start late, at ", 0), 0u) << held[0].text;
        EXPECT_NE(held[0].text.find(": at most 2 recordings run at once"), std::string::npos) << held[0].text;
    }
    // The lines of `velnaro --check`, each with its row.
    const TaskListReport report = CheckStoredTaskList(options);
    EXPECT_TRUE(report.anyProblem);
    ASSERT_EQ(report.lines.size(), 3u);
    EXPECT_EQ(report.lines[0].rfind("1: Overlaps \"sport\"", 0), 0u);
    EXPECT_EQ(report.lines[2].rfind("3: Overlaps \"film\" (row 1), \"news\" (row 2)", 0), 0u);
}

// Two recordings on one unicast UDP address at once: the later is told it will not record, the earlier that
// the later would; one after the other, or on a multicast group, they are fine.
TEST_F(TaskCheckLimitTest, OneUnicastAddressTwiceIsAConflict)
{
    struct Case {
        const char* name;
        int32_t limit;
        int32_t firstChannel, secondChannel;
        double secondFrom;
        std::vector<K> first, second;
    };
    const Case cases[] = {
        { "two entries, one address", 2, 4, 5, 90, { K::AddressConflictOther }, { K::AddressConflict } },
        { "any address takes that port too", 2, 4, 6, 90, { K::AddressConflictOther }, { K::AddressConflict } },
        { "one after the other", 2, 4, 5, 120, {}, {} },
        { "one recorder: the second waits anyway", 1, 4, 5, 90, { K::OverlapDelaysOther }, { K::OverlapStartsLate } },
        { "one entry: one player, the second waits", 2, 4, 4, 90, { K::OverlapDelaysOther }, { K::OverlapStartsLate } },
        { "a group on two entries", 2, 1, 7, 90, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.maxRecordings = c.limit;
        setTasks({ task("first", 60, 60, c.firstChannel), task("second", c.secondFrom, 60, c.secondChannel) });
        EXPECT_EQ(kinds(1), c.first);
        EXPECT_EQ(kinds(2), c.second);
    }
    options.maxRecordings = 2;
    setTasks({ task("first", 60, 60, 4), task("second", 90, 60, 5) });
    const auto second = findings(2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].problem);
    EXPECT_EQ(second[0].otherTask, 1);
    EXPECT_NE(second[0].text.find("\"first\" (row 1)"), std::string::npos) << second[0].text;
    EXPECT_NE(second[0].text.find("udp://@127.0.0.1:5000"), std::string::npos) << second[0].text;
    EXPECT_NE(second[0].text.find("will not be recorded"), std::string::npos) << second[0].text;
    EXPECT_NE(findings(1)[0].text.find("\"second\" (row 2)"), std::string::npos);
}

// Regression test: with one recorder a task that lies within the recording that runs was said to lie within
// the task that waited for that recording too (and began only after it had ended).
TEST_F(TaskCheckLimitTest, TheTaskNamedIsTheOneThatRecordsThen)
{
    options.maxRecordings = 1;
    setTasks({ task("long", 0, 17, 1), task("waits", 2, 19, 2), task("short", 7, 9, 3) });
    const auto within = findings(3);
    ASSERT_EQ(within.size(), 1u);
    EXPECT_EQ(within[0].kind, K::OverlapNotRecorded);
    EXPECT_EQ(within[0].otherTask, 1) << within[0].text;
    EXPECT_NE(within[0].text.find("\"long\" (row 1)"), std::string::npos) << within[0].text;
}

// Every new reason in the three languages, none falling back to English.
TEST_F(TaskCheckLimitTest, EveryNewReasonInThreeLanguages)
{
    std::map<std::string, std::array<std::string, 3>> texts;
    auto collect = [&](const std::vector<TTaskRecord>& tasks, const char* label) {
        setTasks(tasks);
        for (int32_t base : { 100, 200, 300 }) {
            options.languageBase = base;
            for (int32_t row = 1; row <= TaskCount; ++row)
                for (const TaskFinding& f : findings(row))
                    texts[std::string(label) + std::to_string(static_cast<int>(f.kind))][base / 100 - 1] = f.text;
        }
    };
    options.maxRecordings = 2;
    collect({ task("a", 60, 60, 1), task("b", 70, 60, 2), task("c", 80, 60, 3) }, "late ");
    collect({ task("a", 60, 120, 1), task("b", 70, 120, 2), task("c", 80, 30, 3) }, "within ");
    collect({ task("a", 60, 60, 4), task("b", 90, 60, 5) }, "conflict ");
    ASSERT_EQ(texts.size(), 6u);
    for (const auto& [kind, t] : texts) {
        SCOPED_TRACE(kind);
        EXPECT_NE(t[0], t[1]);
        EXPECT_NE(t[0], t[2]);
        EXPECT_NE(t[1], t[2]);
        for (const std::string& text : t) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find("check."), std::string::npos) << text;
            EXPECT_EQ(text.find('%'), std::string::npos) << text;
        }
    }
}

// Regression test: a once task whose window passed and that had its recording was marked "it will not be
// recorded" and made `velnaro --check` exit 1. A window that passed without one still is a problem.
TEST_F(TaskCheckLimitTest, APassedOnceTaskThatWasRecordedIsNoProblem)
{
    const TTaskRecord recorded = task("recorded", -120, 60, 1);
    const TTaskRecord stopped = task("stopped", -240, 60, 2);
    const TTaskRecord missed = task("missed", -360, 60, 3);
    const TTaskRecord unknown = task("unknown", -480, 60, 1);
    setTasks({ recorded, stopped, missed, unknown });
    auto entry = [](const TTaskRecord& t, const char* outcome) {
        JournalEntry e;
        e.task = t.FileName.str().substr(t.FileName.str().rfind('/') + 1);
        e.task = e.task.substr(0, e.task.rfind('.'));
        e.scheduledStart = FromOleDate(t.StartTime);
        e.scheduledEnd = FromOleDate(t.EndTime);
        if (std::string(outcome) != "missed") {
            e.started = e.scheduledStart;
            e.ended = e.scheduledEnd;
        }
        e.outcome = outcome;
        return e;
    };
    ASSERT_TRUE(AppendJournalEntry(entry(recorded, "done")));
    ASSERT_TRUE(AppendJournalEntry(entry(stopped, "stopped")));
    ASSERT_TRUE(AppendJournalEntry(entry(missed, "missed")));

    // As a command on the files sees it (the journal read once), and as the running scheduler sees it.
    for (const bool schedulerRuns : { false, true }) {
        SCOPED_TRACE(schedulerRuns ? "the scheduler runs" : "a command on the files");
        if (schedulerRuns)
            LoadRecordingHistory();
        TaskCheckOptions context = SchedulerTaskCheckOptions(schedulerRuns);
        context.now = now;
        context.wakeAvailable = true;
        context.freeBytes = options.freeBytes;
        EXPECT_TRUE(CheckTask(TaskTable.data(), TaskCount, 1, context).empty());
        EXPECT_TRUE(CheckTask(TaskTable.data(), TaskCount, 2, context).empty());
        const auto missedFindings = CheckTask(TaskTable.data(), TaskCount, 3, context);
        ASSERT_EQ(missedFindings.size(), 1u);
        EXPECT_EQ(missedFindings[0].kind, K::WindowPassed);
        EXPECT_EQ(CheckTask(TaskTable.data(), TaskCount, 4, context).size(), 1u);
        const TaskListReport report = CheckStoredTaskList(context);
        ASSERT_EQ(report.lines.size(), 2u);
        EXPECT_EQ(report.lines[0].rfind("3: ", 0), 0u);
        EXPECT_EQ(report.lines[1].rfind("4: ", 0), 0u);
        ForgetRecordingHistory();
    }
    // Only the passed ones that were recorded: --check exits 0.
    setTasks({ recorded, stopped });
    const TaskListReport clean = CheckStoredTaskList([&] {
        TaskCheckOptions context = SchedulerTaskCheckOptions(false);
        context.now = now;
        context.wakeAvailable = true;
        return context;
    }());
    EXPECT_FALSE(clean.anyProblem);
    EXPECT_TRUE(clean.lines.empty());
}

} // namespace
