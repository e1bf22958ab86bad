// Task commands carried out on the files, when no copy of Velnaro runs: they
// change the task file and nothing else of the scheduler's.
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/CommandLine.h"
#include "core/Journal.h"
#include "core/TaskFile.h"
#include "sched/TaskCommands.h"

#include <QDateTime>

namespace {

class FileHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return false; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

// Regression test: `velnaro --remove` and `--add` on the files wrote a "missed" line to the journal for every
// window that had passed, one that had its recording too (the history is the running copy's, and none ran), so
// the recorded task then read as missed and `velnaro --check` called it a problem.
TEST(TaskCommandsOnFiles, TheJournalIsLeftAsItWas)
{
    TestEnvironment env;
    ResetProgramState();
    ChannelTable[1] = { "One", "udp://@127.0.0.1:1234" };
    ChannelCount = 1;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    const TTaskRecord recorded = TestTaskLasting(env.root().toStdString() + "/short.ts", start, 60, 2);
    const TTaskRecord passed = TestTaskLasting(env.root().toStdString() + "/passed.ts", start.addSecs(120), 60, 2);
    JournalEntry done;
    done.task = "short";
    done.scheduledStart = FromOleDate(recorded.StartTime);
    done.scheduledEnd = FromOleDate(recorded.EndTime);
    done.started = done.scheduledStart;
    done.ended = done.scheduledEnd;
    done.outcome = "done";
    ASSERT_TRUE(AppendJournalEntry(done));
    TaskCount = 2;
    TaskTable[1] = recorded;
    TaskTable[2] = passed;
    SaveTaskFile();

    FileHost host;
    for (const std::vector<std::string>& command : { std::vector<std::string> { "--remove", "2" },
             std::vector<std::string> { "--add", "--channel", "One", "--start", "2031-03-04 20:15:00", "--duration",
                 "1:00:00", "--file", env.root().toStdString() + "/later.ts" } }) {
        SCOPED_TRACE(command.front());
        const ParsedCommandLine parsed = ParseCommandLine(command);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(RunTaskCommand(parsed, host).exitCode, ExitDone);
        const std::vector<JournalEntry> journal = ReadJournal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].outcome, "done");
    }
    const ParsedCommandLine check = ParseCommandLine({ "--check" });
    const CommandResult checked = RunTaskCommand(check, host);
    EXPECT_EQ(checked.exitCode, ExitDone) << checked.out;
}

} // namespace
