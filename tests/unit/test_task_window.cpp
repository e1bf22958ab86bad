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
