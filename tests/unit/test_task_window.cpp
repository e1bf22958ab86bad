// A task's recording window (padding) and its repeat mask byte.
#include "TestEnvironment.h"

#include "core/Settings.h"
#include "core/TaskWindow.h"

#include <cstring>

TEST(TaskWindow, PaddingWidensTheWindowBothWays)
{
    ResetProgramState();
    TTaskRecord task = EmptyTaskRecord();
    task.StartTime = 45000.5; // 12:00
    task.EndTime = 45000.75; // 18:00
    EXPECT_DOUBLE_EQ(RecordingWindowStart(task), task.StartTime);
    EXPECT_DOUBLE_EQ(RecordingWindowEnd(task), task.EndTime);
    StartEarly = 120;
    EndLate = 600;
    EXPECT_NEAR((task.StartTime - RecordingWindowStart(task)) * 86400, 120, 1e-6);
    EXPECT_NEAR((RecordingWindowEnd(task) - task.EndTime) * 86400, 600, 1e-6);
    ResetProgramState();
}

// The mask is the byte at offset 305; the other reserved bytes stay as they are.
TEST(TaskWindow, RepeatMaskIsTheFirstReservedByte)
{
    TTaskRecord task = EmptyTaskRecord();
    EXPECT_EQ(RepeatMask(task), 0);
    SetRepeatMask(task, 0x1F | 0x80); // Monday to Friday, and a bit that is no day
    unsigned char bytes[sizeof task];
    std::memcpy(bytes, &task, sizeof task);
    EXPECT_EQ(bytes[305], 0x1F);
    EXPECT_EQ(bytes[306], 0);
    EXPECT_EQ(bytes[307], 0);
    EXPECT_EQ(RepeatMask(task), 0x1F);
}

// Neighbours on one channel share the stretch between them instead of
// overlapping; on other channels the padding stays whole.
TEST(TaskWindow, NeighboursOnOneChannelMeetHalfway)
{
    struct Case {
        const char* name;
        int32_t secondChannel;
        double firstEnd, secondStart; // minutes after 20:00
        double firstWindowEnd, secondWindowStart; // expected, minutes after 20:00
    };
    const Case cases[] = {
        { "back to back", 1, 60, 60, 60, 60 },
        { "a gap shorter than the padding", 1, 60, 64, 62, 62 },
        { "a gap wider than both paddings", 1, 60, 80, 65, 70 },
        { "another channel", 2, 60, 60, 65, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        StartEarly = 600; // 10 minutes
        EndLate = 300; // 5 minutes
        const double base = 45000 + 20.0 / 24;
        const auto at = [base](double minutes) { return base + minutes / 1440; };
        TaskCount = 2;
        TaskTable[1] = EmptyTaskRecord();
        TaskTable[1].Channel = 1;
        TaskTable[1].StartTime = at(0);
        TaskTable[1].EndTime = at(c.firstEnd);
        TaskTable[2] = EmptyTaskRecord();
        TaskTable[2].Channel = c.secondChannel;
        TaskTable[2].StartTime = at(c.secondStart);
        TaskTable[2].EndTime = at(c.secondStart + 30);
        EXPECT_NEAR(TaskRecordingWindow(1).start, at(-10), 1e-9);
        EXPECT_NEAR(TaskRecordingWindow(1).end, at(c.firstWindowEnd), 1e-9);
        EXPECT_NEAR(TaskRecordingWindow(2).start, at(c.secondWindowStart), 1e-9);
        EXPECT_NEAR(TaskRecordingWindow(2).end, at(c.secondStart + 35), 1e-9);
    }
    ResetProgramState();
}
