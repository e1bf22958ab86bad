#pragma once

// The fixture of the task check's tests: the tasks' files in a temporary
// folder, a fixed now on a Tuesday, a player that is there, a timer that can
// wake, room without end on the disk, and the channels a test names.
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskCheck.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class TaskCheckFixture : public ProgramTest {
protected:
    static constexpr double minute = 1.0 / 1440;

    // Now is `time` on 22 December 2026; the channels are 1, 2, ... in order.
    void SetUpAt(QTime time, std::initializer_list<std::pair<const char*, const char*>> channels)
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        now = ToOleDate(QDateTime(QDate(2026, 12, 22), time));
        VLCLocation = "/bin/true";
        ChannelCount = 0;
        for (const auto& [name, address] : channels)
            ChannelTable[static_cast<size_t>(++ChannelCount)] = { name, address };
        options.now = now;
        options.wakeAvailable = true;
        options.freeBytes = [](const std::string&) { return std::optional<int64_t>(int64_t(1) << 50); };
    }

    // A task in the temporary folder, starting `from` minutes after now and lasting `length` minutes.
    TTaskRecord task(const std::string& name, double from, double length, int32_t channel = 1)
    {
        return TestTask(dir.path().toStdString() + "/" + name + ".ts", now + from * minute,
            now + (from + length) * minute, 2, channel);
    }

    void setTasks(const std::vector<TTaskRecord>& tasks)
    {
        TaskCount = 0;
        for (const TTaskRecord& t : tasks)
            TaskTable[static_cast<size_t>(++TaskCount)] = t;
    }

    std::vector<TaskFinding> findings(int32_t row) { return CheckTask(TaskTable.data(), TaskCount, row, options); }

    std::vector<TaskCheckKind> kinds(int32_t row)
    {
        std::vector<TaskCheckKind> result;
        for (const TaskFinding& f : findings(row))
            result.push_back(f.kind);
        return result;
    }

    QTemporaryDir dir;
    TDateTime now = 0;
    TaskCheckOptions options;
};
