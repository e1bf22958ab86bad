#include "sched/RunningRecordings.h"

#include "core/OleDate.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

std::vector<RunningRecording> RunningRecordings()
{
    std::vector<RunningRecording> running = RunningRecordingList();
    // The window-facing state alone (Recording, NextTask), set without a recorder
    // of the scheduler's (a window that shows a recording it was told of), reads as one.
    if (running.empty() && Recording && NextTask >= 1)
        running.push_back({ NextTask, NextEnd >= FarFuture, NextEnd });
    return running;
}

StopResult StopRecordings(int32_t row)
{
    const std::vector<RunningRecording> running = RunningRecordings();
    if (running.empty())
        return StopResult::NothingRecords;
    if (row == 0) {
        StopRecordingByHand();
        return StopResult::Stopped;
    }
    bool found = false;
    for (const RunningRecording& recording : running)
        found = found || recording.task == row;
    if (!found)
        return StopResult::RowNotRecording;
    if (!StopRecordingOfRow(row))
        StopRecordingByHand(); // the one recording Recording and NextTask name
    return StopResult::Stopped;
}
