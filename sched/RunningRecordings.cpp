#include "sched/RunningRecordings.h"

#include "core/OleDate.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

std::vector<RunningRecording> RunningRecordings()
{
    // One recorder: NextTask is the task it records, NextEnd FarFuture for one started by hand.
    if (!Recording || NextTask < 1)
        return {};
    return { { NextTask, NextEnd >= FarFuture } };
}

StopResult StopRecordings(int32_t row)
{
    const std::vector<RunningRecording> running = RunningRecordings();
    if (running.empty())
        return StopResult::NothingRecords;
    if (row != 0) {
        bool found = false;
        for (const RunningRecording& recording : running)
            found = found || recording.task == row;
        if (!found)
            return StopResult::RowNotRecording;
    }
    StopRecordingByHand();
    return StopResult::Stopped;
}
