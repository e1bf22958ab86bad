#include "core/TaskWindow.h"

#include "core/Settings.h"

#include <algorithm>

namespace {

constexpr double secondsPerDay = 86400.0;

} // namespace

TDateTime RecordingWindowStart(const TTaskRecord& task)
{
    return task.StartTime - StartEarly / secondsPerDay;
}

TDateTime RecordingWindowEnd(const TTaskRecord& task)
{
    return task.EndTime + EndLate / secondsPerDay;
}

RecordingWindow TaskRecordingWindow(int32_t task)
{
    return TaskRecordingWindowIn(TaskTable.data(), TaskCount, task);
}

RecordingWindow TaskRecordingWindowIn(const TTaskRecord* tasks, int32_t count, int32_t task)
{
    const TTaskRecord& own = tasks[task];
    RecordingWindow window { RecordingWindowStart(own), RecordingWindowEnd(own) };
    if (StartEarly == 0 && EndLate == 0)
        return window;
    for (int32_t other = 1; other <= count; ++other) {
        const TTaskRecord& next = tasks[other];
        if (other == task || next.Channel != own.Channel)
            continue;
        if (next.StartTime >= own.EndTime && window.end > RecordingWindowStart(next)) {
            const TDateTime meeting = (own.EndTime + next.StartTime) / 2;
            // Copies of the times: std::min and std::max take references, and
            // the doubles of the packed record may be misaligned.
            window.end = std::min(window.end, std::max(TDateTime { own.EndTime }, meeting));
        }
        if (next.EndTime <= own.StartTime && window.start < RecordingWindowEnd(next)) {
            const TDateTime meeting = (next.EndTime + own.StartTime) / 2;
            window.start = std::max(window.start, std::min(TDateTime { own.StartTime }, meeting));
        }
    }
    return window;
}

uint8_t RepeatMask(const TTaskRecord& task)
{
    return task.Reserved[0] & RepeatDaysMask;
}

void SetRepeatMask(TTaskRecord& task, uint8_t mask)
{
    task.Reserved[0] = mask & RepeatDaysMask;
}
