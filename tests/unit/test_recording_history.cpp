// Which windows have had their recording: found by the task's name and times,
// names with a "|" included, and nothing found for a task of another name.
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "sched/RecordingHistory.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingHistory, AWindowIsKnownByItsTasksNameAndTimes)
{
    ForgetRecordingHistory();
    const QDateTime start(QDate(2031, 5, 20), QTime(20, 0));
    for (const std::string name : { "News", "a|b", "|", "x||y" }) {
        SCOPED_TRACE(name);
        const TTaskRecord task = TestTaskLasting("/v/" + name + ".ts", start, 3600);
        EXPECT_FALSE(WindowHadItsRecording(task));
        JournalEntry entry;
        entry.task = name;
        RememberWindow(WindowKey(task), entry);
        EXPECT_TRUE(WindowHadItsRecording(task));
        ASSERT_TRUE(WindowJournalEntry(task).has_value());
        EXPECT_EQ(WindowJournalEntry(task)->task, name);
        // The same name an hour later, and another name at the same time: other windows.
        EXPECT_FALSE(WindowHadItsRecording(TestTaskLasting("/v/" + name + ".ts", start.addSecs(3600), 3600)));
        EXPECT_FALSE(WindowHadItsRecording(TestTaskLasting("/v/" + name + "2.ts", start, 3600)));
    }
    ForgetRecordingHistory();
    EXPECT_FALSE(WindowHadItsRecording(TestTaskLasting("/v/News.ts", start, 3600)));
}

} // namespace
