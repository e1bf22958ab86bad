// The rules on the task table: a refresh makes the tasks a rule matches
// (once), a programme the next guide moves takes its task along, one it drops
// leaves its task marked, and a task edited by hand is never moved.
#include "GuideFixture.h"
#include "MockClock.h"
#include "TestEnvironment.h"

#include "core/ChannelList.h"
#include "core/GuideRule.h"
#include "core/GuideTaskLinks.h"
#include "core/OleDate.h"
#include "core/TaskCheck.h"
#include "core/TaskFile.h"
#include "sched/GuideCommands.h"
#include "sched/GuideExplain.h"
#include "sched/GuideRuleRunner.h"
#include "sched/GuideRuleTasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class FileHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return false; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { ++appended; }
    void TaskRemoved(int) override { }
    int appended = 0;
};

std::string programmeXml(
    const std::string& start, const std::string& stop, const std::string& title, const std::string& episode)
{
    return "<programme start=\"" + start + " +0000\" stop=\"" + stop + " +0000\" channel=\"a\"><title>" + title
        + "</title><episode-num system=\"xmltv_ns\">" + episode + "</episode-num></programme>\n";
}

int64_t utc(const char* xmltv)
{
    return *ParseXmltvTime(std::string(xmltv) + " +0000");
}

} // namespace

class GuideRuleTasksTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ::setenv("XDG_CACHE_HOME", (env.root() + "/cache").toLocal8Bit().constData(), 1);
        ChannelTable[1] = { "A", "udp://@127.0.0.1:1234" };
        ChannelCount = 1;
        world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@127.0.0.1:1234\n");
        world.options.storePath = GuideStorePath();
        GuideRule show;
        show.id = 1;
        show.title = "Show";
        ASSERT_EQ(SaveRules({ show }), "");
    }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // A new guide, built into the store, and the rules applied to it.
    RuleRunSummary refresh(const std::string& programmes)
    {
        world.write("guide.xml", GuideXml(GuideChannelXml("a", "A") + programmes));
        world.options.guideAddresses = world.path("guide.xml");
        world.options.force = true;
        EXPECT_TRUE(world.update().ok);
        auto store = world.store();
        EXPECT_TRUE(store);
        return ApplyGuideRules(*store, host, now, [this](int row) { changedRows.push_back(row); });
    }

    int64_t taskStart(int row) const
    {
        return FromOleDate(TaskTable[static_cast<size_t>(row)].StartTime).toSecsSinceEpoch();
    }

    GuideWorld world;
    FileHost host;
    int64_t now = utc("20270101120000");
    std::vector<int> changedRows;
};

TEST_F(GuideRuleTasksTest, MovedProgrammeMovesItsTaskAndGoneOneMarksIt)
{
    const std::string other = programmeXml("20270104210000", "20270104220000", "Other", "0.0.");
    RuleRunSummary summary = refresh(programmeXml("20270104200000", "20270104203000", "Show", "0.0.") + other);
    EXPECT_EQ(summary.made, 1);
    ASSERT_EQ(TaskCount, 1);
    EXPECT_EQ(taskStart(1), utc("20270104200000"));
    EXPECT_NE(TaskTable[1].FileName.str().find("Show 2027-01-04"), std::string::npos);

    // The same guide again: nothing new, nothing moved.
    summary = refresh(programmeXml("20270104200000", "20270104203000", "Show", "0.0.") + other);
    EXPECT_EQ(summary.made, 0);
    EXPECT_EQ(summary.moved, 0);
    EXPECT_EQ(TaskCount, 1);

    // Moved by an hour and a half, and longer: the task follows, no second task.
    summary = refresh(programmeXml("20270104213000", "20270104223000", "Show", "0.0.") + other);
    EXPECT_EQ(summary.moved, 1);
    EXPECT_EQ(summary.made, 0);
    ASSERT_EQ(TaskCount, 1);
    EXPECT_EQ(taskStart(1), utc("20270104213000"));
    EXPECT_EQ(FromOleDate(TaskTable[1].EndTime).toSecsSinceEpoch(), utc("20270104223000"));
    EXPECT_EQ(changedRows, std::vector<int> { 1 });
    // The task file holds the move.
    const TTaskRecord moved = TaskTable[1];
    LoadTaskFile();
    EXPECT_EQ(TaskRecordBytes(TaskTable[1]), TaskRecordBytes(moved));
    EXPECT_EQ(GuideTaskProblem(TaskTable[1]), "");

    // More than 3 hours away is another programme: the task stays, marked.
    summary = refresh(programmeXml("20270105020000", "20270105030000", "Show", "0.0.") + other);
    EXPECT_EQ(summary.gone, 1);
    EXPECT_EQ(summary.moved, 0);
    EXPECT_EQ(taskStart(1), utc("20270104213000"));
    EXPECT_NE(GuideTaskProblem(TaskTable[1]).find("Show"), std::string::npos);
    bool marked = false;
    for (const TaskFinding& finding : CheckTask(TaskTable.data(), TaskCount, 1))
        marked = marked || (finding.kind == TaskCheckKind::GuideProgrammeGone && finding.problem);
    EXPECT_TRUE(marked);
    // ... and the later airing of the same episode is a repeat of it, not a second task.
    EXPECT_EQ(summary.made, 0);
    EXPECT_EQ(TaskCount, 1);

    // Back in the guide: the mark goes.
    refresh(programmeXml("20270104213000", "20270104223000", "Show", "0.0.") + other);
    EXPECT_EQ(GuideTaskProblem(TaskTable[1]), "");
}

TEST_F(GuideRuleTasksTest, EditedTaskStaysWhereTheUserPutIt)
{
    refresh(programmeXml("20270104200000", "20270104203000", "Show", "0.0."));
    ASSERT_EQ(TaskCount, 1);
    // The user gives it another file name (as the editor or a command would).
    TaskTable[1].FileName.assign("my show.ts");
    TaskTableChanged();

    const RuleRunSummary summary = refresh(programmeXml("20270104210000", "20270104213000", "Show", "0.0."));
    EXPECT_EQ(summary.edited, 1);
    EXPECT_EQ(summary.moved, 0);
    EXPECT_EQ(summary.made, 0); // the episode has its task, edited or not
    ASSERT_EQ(TaskCount, 1);
    EXPECT_EQ(taskStart(1), utc("20270104200000"));
    EXPECT_EQ(TaskTable[1].FileName.str(), "my show.ts");
    bool edited = false;
    for (const GuideTaskLink& link : LoadGuideTaskLinks())
        edited = edited || link.edited;
    EXPECT_TRUE(edited);
}

TEST_F(GuideRuleTasksTest, DeletedTaskIsNotMadeAgain)
{
    refresh(programmeXml("20270104200000", "20270104203000", "Show", "0.0."));
    ASSERT_EQ(TaskCount, 1);
    TaskCount = 0; // the user deleted it
    TaskTableChanged();
    const RuleRunSummary summary = refresh(programmeXml("20270104200000", "20270104203000", "Show", "0.0."));
    EXPECT_EQ(summary.made, 0);
    EXPECT_EQ(TaskCount, 0);
}

// Regression test: a task made from the guide by hand (--record-programme, the
// guide window) was not linked to its programme, so a refresh that moved the
// programme left the task at the old time.
TEST_F(GuideRuleTasksTest, TaskRecordedFromTheGuideByHandFollowsItsProgramme)
{
    ASSERT_EQ(SaveRules({}), "");
    refresh(programmeXml("20270104200000", "20270104203000", "Film", "0.0."));
    ASSERT_EQ(TaskCount, 0);
    auto store = world.store();
    ASSERT_TRUE(store);
    const std::vector<GuideEntry> on = store->onChannelBetween(1, utc("20270104200000"), utc("20270104203000"));
    ASSERT_EQ(on.size(), 1u);
    GuideCommandOptions options;
    options.programmeId = on.front().id;
    ASSERT_EQ(RecordProgramme(options, host).exitCode, ExitDone);
    ASSERT_EQ(TaskCount, 1);

    const RuleRunSummary summary = refresh(programmeXml("20270104210000", "20270104213000", "Film", "0.0."));
    EXPECT_EQ(summary.moved, 1);
    EXPECT_EQ(TaskCount, 1);
    EXPECT_EQ(taskStart(1), utc("20270104210000"));
}

// A rule limited to a channel reads only that channel's programmes; --explain
// still tells of a programme on another channel why it is not made a task.
TEST_F(GuideRuleTasksTest, ExplainTellsOfAProgrammeOnAChannelTheRuleDoesNotTake)
{
    MockClock clock(QDateTime::fromSecsSinceEpoch(now));
    ChannelTable[2] = { "B", "udp://@127.0.0.1:1235" };
    ChannelCount = 2;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@127.0.0.1:1234\n#EXTINF:-1 "
               "tvg-id=\"b\",B\nudp://@127.0.0.1:1235\n");
    GuideRule onB;
    onB.id = 4;
    onB.title = "Show";
    onB.channels = { "B" };
    ASSERT_EQ(SaveRules({ onB }), "");
    const std::string onA = programmeXml("20270104200000", "20270104203000", "Show", "0.0.");
    std::string b = onA;
    b.replace(b.find("channel=\"a\""), 11, "channel=\"b\"");
    b.replace(b.find("20270104200000"), 14, "20270104210000");
    b.replace(b.find("20270104203000"), 14, "20270104213000");
    world.write("guide.xml", GuideXml(GuideChannelXml("a", "A") + GuideChannelXml("b", "B") + onA + b));
    world.options.guideAddresses = world.path("guide.xml");
    ASSERT_TRUE(world.update().ok);
    const RuleEvaluation evaluation = EvaluateGuideRules(GuideStorePath(), now);
    ASSERT_EQ(evaluation.programmes.size(), 1u);
    EXPECT_EQ(evaluation.programmes[0].channel, "B");
    auto store = world.store();
    const std::vector<GuideEntry> onChannelA = store->onChannelBetween(1, utc("20270104200000"), utc("20270104203000"));
    ASSERT_EQ(onChannelA.size(), 1u);
    const CommandResult explained = ExplainProgrammeCommand(onChannelA[0].id);
    EXPECT_EQ(explained.exitCode, ExitDone);
    EXPECT_NE(explained.out.find("Rule 4 matches the title, but not this channel"), std::string::npos) << explained.out;
}

// The refresh's rules on a worker: start() returns before the store is read,
// the tasks come with finished(), all saved at once; a task the user adds
// while the worker decides makes the run decide again on the table as it is
// (nothing of the user's lost, nothing made twice); a runner ended while it
// decides makes nothing and ends at once.
TEST_F(GuideRuleTasksTest, RunnerDecidesOnAWorkerAndAppliesWhereTheTasksAre)
{
    MockClock clock(QDateTime::fromSecsSinceEpoch(now));
    std::string xml;
    for (int day = 4; day <= 9; ++day)
        xml += programmeXml("2027010" + std::to_string(day) + "200000", "2027010" + std::to_string(day) + "203000",
            "Show", "0." + std::to_string(day) + ".");
    world.write("guide.xml", GuideXml(GuideChannelXml("a", "A") + xml));
    world.options.guideAddresses = world.path("guide.xml");
    ASSERT_TRUE(world.update().ok);
    SetGuideRuleHost(&host);

    {
        GuideRuleRunner runner;
        std::optional<RuleRunSummary> got;
        QObject::connect(&runner, &GuideRuleRunner::finished, [&](const RuleRunSummary& s) { got = s; });
        runner.start();
        EXPECT_TRUE(runner.running());
        EXPECT_EQ(TaskCount, 0); // nothing yet: the worker decides
        // The user adds a task of their own before the plan comes back.
        TaskTable[1] = EmptyTaskRecord();
        TaskTable[1].FileName.assign("mine.ts");
        TaskTable[1].Channel = 1;
        TaskTable[1].StartTime = ToOleDate(QDateTime::fromSecsSinceEpoch(utc("20270110200000")));
        TaskTable[1].EndTime = ToOleDate(QDateTime::fromSecsSinceEpoch(utc("20270110210000")));
        TaskCount = 1;
        TaskTableChanged();
        QElapsedTimer timer;
        timer.start();
        while (!got && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->made, 6);
        ASSERT_EQ(TaskCount, 7);
        EXPECT_EQ(TaskTable[1].FileName.str(), "mine.ts");
        EXPECT_EQ(host.appended, 6);
        LoadTaskFile();
        EXPECT_EQ(TaskCount, 7);
        EXPECT_EQ(LoadGuideTaskLinks().size(), 6u);
        EXPECT_FALSE(runner.running());

        // Again: everything is planned already.
        got.reset();
        runner.start();
        while (!got && timer.elapsed() < 40000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->made, 0);
        EXPECT_EQ(TaskCount, 7);
    }

    // Ended while it decides: nothing is made, and the end does not wait for the plan.
    TaskCount = 0;
    TaskTableChanged();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(GuideTaskLinksPath())));
    {
        GuideRuleRunner runner;
        runner.start();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(TaskCount, 0);
    SetGuideRuleHost(nullptr);
}
