#pragma once

#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <QDateTime>

#include <cstdint>
#include <string>
#include <vector>

// A task with the fields every test sets: name, file type, channel, audio track 1, start and end. The other
// fields stay as in an empty record (no transcoding).
inline TTaskRecord TestTask(
    const std::string& fileName, TDateTime start, TDateTime end, int32_t fileType = 1, int32_t channel = 1)
{
    TTaskRecord task = EmptyTaskRecord();
    task.FileName.assign(fileName);
    task.FileType = fileType;
    task.Channel = channel;
    task.AudioTrack = 1;
    task.StartTime = start;
    task.EndTime = end;
    return task;
}

// The same task, starting at a local time and lasting `seconds`.
inline TTaskRecord TestTaskLasting(
    const std::string& fileName, const QDateTime& start, qint64 seconds, int32_t fileType = 1, int32_t channel = 1)
{
    return TestTask(fileName, ToOleDate(start), ToOleDate(start.addSecs(seconds)), fileType, channel);
}

// Writes the task file with these tasks, as the program would save them, and leaves the table empty again
// (the program under test is to load them itself).
inline void SaveTasksToFile(const std::vector<TTaskRecord>& tasks)
{
    TaskCount = 0;
    for (const TTaskRecord& task : tasks)
        TaskTable[++TaskCount] = task;
    SaveTaskFile();
    TaskCount = 0;
}
